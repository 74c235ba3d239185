// The name a user knows a window's document by. Any thread.
#pragma once

#include "morva/project/MorvaProject.h"

#include <string>

// The last path component of the file the project represents, or "Untitled" when it represents
// none (a new document, still in its scratch bundle).
std::string documentDisplayName(const MorvaProject& project);
