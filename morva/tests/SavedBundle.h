// Document bundles the tests outside the program write through the engine, as the program would
// have saved them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace programtest {

// The engine as the program sets it up (document extensions, bundle readers), on this thread as
// its main thread.
void configureEngineForBundles();

// A stereo bundle at `rate` holding the interleaved 16-bit samples, saved at its one edited revision.
void writeSavedBundle(const std::string& path, int rate, const std::vector<int16_t>& samples);

// The length in frames of the revision a bundle opens at, read without changing it; nothing when
// it does not open.
std::optional<int64_t> savedLength(const std::string& bundle);

} // namespace programtest
