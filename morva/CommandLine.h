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
// that do not start with "-". Run after the toolkit has taken its own options out of argv.
std::vector<std::string> fileArguments(int argc, char** argv);

// Whether an argument before "--" starts with "-" and is none of Morva's options; the first such
// is named on standard error.
[[nodiscard]] bool refuseUnknownOption(int argc, char** argv);

} // namespace morva::commandline
