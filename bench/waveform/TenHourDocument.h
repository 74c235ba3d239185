// Ten hours of 44.1 kHz stereo noise in a document bundle: one written hour (bench/project's
// StereoDocument) pasted ten times into one revision, whose extents all share the hour's sample
// files (about 1.3 GB on disk, read back from the page cache). Made once per program in a private
// temporary directory; shared by the waveform benchmarks.
#pragma once

#include "../project/StereoDocument.h"

#include <string>
#include <vector>

namespace bench {

inline constexpr vesk::Int64 kTenHourFrames = 44100LL * 36000;

struct TenHourDocument {
    StereoDocument hour{3600};
    vesk::WaveDocumentRevisionID revision;
    // Per channel, the one sample file every hour of the revision reads.
    std::vector<std::string> sampleFiles;

    TenHourDocument();
};

// Made on first use.
TenHourDocument& tenHours();

} // namespace bench
