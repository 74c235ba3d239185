// What the real program tells the user, read from outside: its alerts and questions, which it logs
// on standard error, the message boxes that show them, and the keys a test presses in its windows.
#pragma once

#include <string>
#include <vector>

namespace programtest {

// What the program logged from its first alert or question on ("[ALERT] " or "[QUESTION] ", then
// the texts), without the developer's error traces; empty when it told nothing.
std::string alertsIn(const std::string& log);

// Takes a picture of `window` (an alert, or another window of words) into `snapshot` + ".png" once it
// has drawn itself, to look at; it must show its words, dark text on its light face.
void snapshotWindow(const std::string& window, const std::string& snapshot);

// Presses `keys` (xdotool's names) in `window` once it has the keyboard.
void press(const std::string& window, const std::string& keys);

// Chooses "Save as Morva Document…" in `window` for the existing document `destination`, and
// answers yes to the question whether to replace it.
void saveAsMorvaDocumentOver(const std::string& window, const std::string& destination);

// Drops a marker in `window`, a change for Save to write (with nothing changed it writes nothing),
// and waits once for the window, titled `title`, to show itself changed.
void dropMarker(const std::string& window, const std::string& title);

// A change for Save to write that adds no marker (which a sound file's Save would ask about): the
// whole sound pasted as a mix over itself. Waits once for the window, titled `title`, to show itself
// changed.
void mixOverItself(const std::string& window, const std::string& title);

// Waits for the alert that says every one of `words`, checks that it speaks to no developer and that
// the error report window is not up, takes a picture of it into `snapshot` + ".png" when one is
// named, then dismisses it with Return.
void dismissAlertSaying(const std::string& log, const std::vector<std::string>& words,
                        const std::string& snapshot = {});

} // namespace programtest
