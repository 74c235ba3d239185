// Names the plug-in scanner of this build for a benchmark that reads the plug-in catalogue itself:
// benchmark programs lie elsewhere in the build tree than the program, which finds the scanner
// relative to itself. A name given from outside stands.
#include <cstdlib>

// The scanner (morva_build_paths).
extern const char kPluginScanner[];

namespace {

[[maybe_unused]] const bool kNamed = ::setenv("MORVA_PLUGIN_SCANNER", kPluginScanner, 0) == 0;

} // namespace
