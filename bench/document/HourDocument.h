// A one-hour 44.1 kHz stereo document of cheap noise, written once per run into a private
// temporary directory (about 1.3 GB) and read back from the page cache, with the same audio held in
// memory. Shared by the document benchmarks of one program.
#pragma once

#include "vesk/document/WaveDocument.h"
#include "vesk/storage/AudioClip.h"

#include <filesystem>
#include <memory>

namespace bench {

inline constexpr vesk::Int64 kHourFrames = 44100LL * 3600;

struct HourDocument {
    std::filesystem::path directory;
    std::shared_ptr<vesk::AudioClip> clip;
    std::shared_ptr<vesk::WaveDocument> document;
    vesk::WaveDocumentRevisionID revision{1};
    vesk::SampleChunk samples; // the same audio in memory

    HourDocument();
    ~HourDocument();
};

// Made on first use, once per program.
HourDocument& hour();

} // namespace bench
