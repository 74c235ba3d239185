// A stereo document (44.1 kHz) of cheap noise in a bundle of its own ("Edit.<extension>"), written
// once into a private temporary directory and removed with it unless kept, for the document
// controller's benchmarks.
#pragma once

#include "vesk/document/WaveDocument.h"

#include <filesystem>
#include <memory>

namespace bench {

inline constexpr vesk::Int64 kRate = 44100;

struct StereoDocument {
    std::filesystem::path directory;
    std::shared_ptr<vesk::WaveDocument> document;
    vesk::WaveDocumentRevisionID revision;
    vesk::Int64 frames = 0;
    // The directory outlives the document, for a program that opens the bundle after it.
    bool keepFiles = false;

    explicit StereoDocument(vesk::Int64 seconds, const char* extension = "rix2");
    ~StereoDocument();
};

} // namespace bench
