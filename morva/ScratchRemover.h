// The end of a quitting Morva's scratch folder, left to a helper once the windows are gone: the
// program starts itself again in a small remover mode, in a session of its own, which waits for
// the quitting process to let the folder go and then removes it, only while it is still the
// marked folder that process made. So a long document's samples go at once after Quit without
// holding the program's end up.
#pragma once

#include <optional>
#include <string>

namespace morva {

// Starts the remover for the folder; false when it could not be started (the next start's
// clean-up removes the folder then).
bool leaveScratchFolderToARemover(const std::string& folder);

// At the start of main: when the arguments ask for the remover mode, removes the folder once let
// go and gives the program's exit status; nothing otherwise.
std::optional<int> runAsScratchRemover(int argc, char** argv);

} // namespace morva
