// Readers that present a document bundle's audio as a sound file to the import loop: the editor's
// own bundles through a private, read-only document, and older "Norvan 2" bundles through the
// older engine's reader. Markers are not read here (the import takes them from the bundle itself).
// Each reader is owned by one import and used by one thread at a time.
#pragma once

#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/ReaderConversion.h"
#include "vesk/document/WaveDocumentRevision.h"
#include "vesk_v1/v1_RIXAudioFileReader.h"

#include <memory>

namespace vesk {

class WaveDocument;

// The bundle's initial revision (the one it was last saved at), opened read-only, so a bundle open
// in a window, even the importer's own, keeps its files and its unsaved samples as they are.
class VeskWaveDocumentReader final : public AudioFileReader {
public:
    VeskWaveDocumentReader();
    ~VeskWaveDocumentReader() override;

    // Error 44 when the bundle does not open as a document (the flags are not read).
    status open(Path path, AudioFileReaderFlags flags) override;
    Int64 inputFileSizeInOutputFormatFrames() override;
    void close() override;

protected:
    status readChunk(Int64 n, SampleChunk& chunk) override;

private:
    status readDocumentFrames(Int64 n, SampleChunk& chunk);

    std::shared_ptr<WaveDocument> m_document;
    WaveDocumentRevisionID m_revision;
    ReaderConversion m_conversion;
    AudioFormat m_inputFormat;
    Int64 m_position = 0;
};

class Norvan2DocumentReader final : public AudioFileReader {
public:
    // Error 1 when the older engine cannot load the bundle.
    status open(Path path, AudioFileReaderFlags flags) override;
    Int64 inputFileSizeInOutputFormatFrames() override;
    void close() override;

protected:
    status readChunk(Int64 n, SampleChunk& chunk) override;

private:
    v1_vesk::RIXAudioFileReader m_reader;
    Path m_path;
    Int64 m_expectedFrames = 0;  // the stream's length in output frames
    Int64 m_deliveredFrames = 0; // handed out so far
};

// Frames at another rate: trunc(frames × (to ÷ from)), the ratio taken in single precision.
Int64 framesAtRate(Int64 frames, Float32 fromRate, Float32 toRate);

} // namespace vesk
