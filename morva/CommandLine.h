// What the command line asks of Morva before any window: its usage and version are printed on
// standard output, an option it does not know is refused on standard error, and what is left names
// the files to open. "--" ends the options, so a file whose name starts with "-" still opens.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morva::commandline {

// The exit status when the arguments only ask for the usage or the version (printed by then);
// nothing when the program should start. Reads no display, so it answers anywhere.
std::optional<int> answerQuestions(int argc, char** argv);

// The arguments that name files, in their order: every argument after "--", and before it those
// that do not start with "-" and are not the value of one of the toolkit's options. Run after the
// toolkit has taken its own options out of argv.
std::vector<std::string> fileArguments(int argc, char** argv);

// Whether an argument before "--" starts with "-" and is neither one of Morva's options nor one the
// toolkit takes (with the value that follows it); the first such is named on standard error. Read
// before the toolkit starts, so that a wrong option is told as such even where no window can open.
[[nodiscard]] bool refuseUnknownOption(int argc, char** argv);

// Whether no display can be reached for the windows: no X11 display and no Wayland display is
// named or found, and no other window system is chosen. Said on standard error in one line.
[[nodiscard]] bool refuseWithoutDisplay(int argc, char** argv);

// A display named but not reachable makes the toolkit end the process with an abort: from now on
// until displayReached(), that is told in one line and ends the process with status 1, and the
// toolkit's own warnings about its window system are not shown.
void tellUnreachableDisplay();
void displayReached();

} // namespace morva::commandline
