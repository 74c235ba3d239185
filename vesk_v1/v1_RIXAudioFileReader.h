// Reads the active revision of a ".rix" bundle, loaded read-only, in chunks converted to the output
// format. Owns the document it loaded until close(); one thread at a time.
#pragma once

#include "vesk/audiofile/ReaderConversion.h"
#include "vesk_v1/v1_AudioFileReader.h"

#include <memory>
#include <vector>

namespace v1_vesk {

class WaveDocument;

// What keeps the reader from delivering a bundle's audio: a rate outside the readable ones or
// samples that are not 4-byte floats; empty when it can. The inspector refuses the same bundles.
std::string bundleFormatProblem(const AudioFormat& format);

class RIXAudioFileReader final : public AudioFileReader {
public:
    RIXAudioFileReader();
    ~RIXAudioFileReader() override;

    void seek(Int64 frame) override;
    Int64 tell() override;
    // Up to `frames` frames of the output format; the converter's tail comes at the end, so the
    // whole stream is the document's length scaled by the rate ratio.
    SampleChunk readSampleChunkWithSize(Int64 frames) override;
    // The same, filled into `chunk` in place of its content, reusing its lists' memory; a read
    // that fails leaves a chunk without lists.
    void readSampleChunkWithSize(Int64 frames, SampleChunk& chunk);
    Int64 inputFileSizeInOutputFormatFrames() override;
    // False for a bundle that does not load or an output format the converter refuses; problem()
    // then says why.
    bool open(const std::string& path) override;
    void close() override;
    const std::string& problem() const { return m_problem; }
    // The markers of the bundle's active revision; empty until opened and after close.
    std::vector<Marker> markers() const;

private:
    // Frames of the document in its own format into `chunk`, all lists of equal length.
    void readFromDocument(Int64 frames, SampleChunk& chunk);

    bool refuse(std::string problem);

    std::shared_ptr<WaveDocument> m_document;
    std::string m_problem;
    vesk::ReaderConversion m_conversion;
    Int64 m_position = 0;
};

} // namespace v1_vesk
