// The name a user knows a window's document by, and the file of the user's it is. Any thread.
#pragma once

#include "morva/project/MorvaProject.h"
#include "vesk/foundation/Path.h"

#include <optional>
#include <string>

// The last path component of the file the project represents, or "Untitled" when it represents
// none (a new document, still in its scratch bundle).
std::string documentDisplayName(const MorvaProject& project);

// The file the project represents, else its bundle where the user saved it; none while the
// document lives only in the private scratch folder (untitled, or a file imported into one).
std::optional<vesk::Path> documentUserFile(const MorvaProject& project);
