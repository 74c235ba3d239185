// Reads the active revision of a ".rix" bundle, loaded read-only, in chunks converted to the output
// format. Owns the document it loaded until close(); one thread at a time.
#pragma once

#include "vesk/audiofile/ReaderConversion.h"
#include "vesk_v1/v1_AudioFileReader.h"

#include <memory>

namespace v1_vesk {

class WaveDocument;

class RIXAudioFileReader final : public AudioFileReader {
public:
    RIXAudioFileReader();
    ~RIXAudioFileReader() override;

    void seek(Int64 frame) override;
    Int64 tell() override;
    // Up to `frames` frames of the output format; the converter's tail comes at the end, so the
    // whole stream is the document's length scaled by the rate ratio.
    SampleChunk readSampleChunkWithSize(Int64 frames) override;
    Int64 inputFileSizeInOutputFormatFrames() override;
    // False for a bundle that does not load or an output format the converter refuses.
    bool open(const std::string& path) override;
    void close() override;

private:
    // Frames of the document in its own format, all lists of equal length.
    SampleChunk readFromDocument(Int64 frames);

    std::shared_ptr<WaveDocument> m_document;
    vesk::ReaderConversion m_conversion;
    Int64 m_position = 0;
};

} // namespace v1_vesk
