// The user manual shipped with the program: found relative to the program itself, as installed
// (`cmake --install`) and in the build tree alike, so Help opens the copy that came with it.
#pragma once

#include <QString>

namespace UserManual {

// The manual's file beside the running program; it may be missing from a partial install.
QString path();

} // namespace UserManual
