// The platform's save dialog for a destination of one kind: the title and the extensions it
// offers (without the dot). Runs modally; main thread only.
#pragma once

#include "vesk/foundation/Path.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

// The chosen path; nothing when the user cancels.
std::optional<std::string> chooseSaveDestination(const QString& title,
                                                 const std::vector<vesk::Path>& extensions);
