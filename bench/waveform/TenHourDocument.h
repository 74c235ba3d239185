// A 10-hour 44.1 kHz stereo document in a bundle of its own: one hour of noise written once, then
// pasted after itself nine times, so the ten hours share the hour's sample files (about 1.3 GB on
// disk) and are read back from the page cache. Made once per program in a private temporary
// directory and removed with it; shared by the waveform benchmarks of one program.
#pragma once

#include "bench/project/StereoDocument.h"

#include <string>
#include <vector>

namespace bench {

inline constexpr vesk::Int64 kTenHourFrames = 10 * 3600 * kRate;

struct TenHourDocument {
    StereoDocument hour;
    vesk::WaveDocumentRevisionID revision; // the ten hours
    // The hour's sample files, one per channel, that every pasted hour reads.
    std::vector<std::string> sampleFiles;

    explicit TenHourDocument(const char* extension = "rix2");
};

// Made on first use, once per program.
TenHourDocument& tenHours();

} // namespace bench
