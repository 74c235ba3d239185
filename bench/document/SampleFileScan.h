// The floor for peaks read from disk: the minimum and maximum of equal buckets scanned straight
// from a document's cached sample files, one pread per bucket into a reused buffer.
#pragma once

#include "vesk/foundation/Types.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The sample files under the folder holding at least `frames` frames: the channels in use, not a
// clip's empty slots.
std::vector<std::string> sampleFilesOf(const std::filesystem::path& folder, vesk::Int64 frames);

// Per file, `columns` whole buckets of frames ÷ columns from the file's start, appended to its list.
// False when a file cannot be opened or read.
bool scanSampleFiles(const std::vector<std::string>& files, vesk::Int64 frames, vesk::Int64 columns,
                     std::vector<float>& buffer, std::vector<std::vector<vesk::Peak>>& peaks);

} // namespace bench
