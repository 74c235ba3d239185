// When the user's latest press happened: a key press or a mouse button pressed or released, taken
// from the event's own time stamp, so that a command it triggers (Stop ending a take) acts at the
// press even when the program took the event in late on a busy machine. X and Wayland servers
// stamp input with the monotonic clock's milliseconds, the steady clock's own; a stamp that cannot
// be on that clock (a remote display, a synthetic event) gives the moment the event was taken in.
// Call watchPresses once after the QApplication exists; main thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace uip {

void watchPresses();

// Whether the latest press is a key's repeat while it is held down, not a press of its own. The
// toolkit's own flag misses some of the repeats that the X server sends as a release and a press
// (when the press is not yet queued as it looks): a press stamped with the very moment of that
// key's release is such a repeat too, as no hand lets a key go and presses it in one millisecond.
bool latestPressIsARepeat();

// The moment of the press being handled; now when none was watched yet or the latest was taken in
// too long ago to have triggered the command asking.
std::chrono::steady_clock::time_point latestPressMoment();

// The moment an event stamped `stamp` (milliseconds of the window system's clock) happened, taken
// in at `takenIn`: within the last kLatestStampAge by the steady clock, the stamp's moment; else
// takenIn.
std::chrono::steady_clock::time_point pressMoment(uint64_t stamp,
                                                  std::chrono::steady_clock::time_point takenIn);
inline constexpr std::chrono::seconds kLatestStampAge{10};

} // namespace uip
