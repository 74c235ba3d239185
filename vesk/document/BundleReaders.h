// Readers that present a document bundle's audio as a sound file to the import loop: the editor's
// own bundles through a private, read-only document, and older .rix bundles through the
// older engine's reader. Each also hands out the markers of the audio it reads, so the import
// loads the bundle once. Each reader is owned by one import and used by one thread at a time.
#pragma once

#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/ReaderConversion.h"
#include "vesk/document/WaveDocumentRevision.h"
#include "vesk_v1/v1_RIXAudioFileReader.h"

#include <memory>
#include <vector>

namespace vesk {

class WaveDocument;

// What a bundle reader adds to a sound-file reader: the markers of the revision it reads.
class BundleMarkerSource {
public:
    virtual ~BundleMarkerSource() = default;
    // Empty until opened and after close.
    virtual std::vector<Marker> markers() const = 0;
};

// The bundle's initial revision (the one it was last saved at), opened read-only, so a bundle open
// in a window, even the importer's own, keeps its files and its unsaved samples as they are.
class VeskWaveDocumentReader final : public AudioFileReader, public BundleMarkerSource {
public:
    VeskWaveDocumentReader();
    ~VeskWaveDocumentReader() override;

    // Error 44 when the bundle does not open as a document (the flags are not read).
    status open(Path path, AudioFileReaderFlags flags) override;
    Int64 inputFileSizeInOutputFormatFrames() override;
    void close() override;
    std::vector<Marker> markers() const override;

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

class Norvan2DocumentReader final : public AudioFileReader, public BundleMarkerSource {
public:
    // Error 1 when the older engine cannot load the bundle.
    status open(Path path, AudioFileReaderFlags flags) override;
    Int64 inputFileSizeInOutputFormatFrames() override;
    void close() override;
    std::vector<Marker> markers() const override;

protected:
    status readChunk(Int64 n, SampleChunk& chunk) override;

private:
    v1_vesk::RIXAudioFileReader m_reader;
    Path m_path;
    Int64 m_expectedFrames = 0;  // the stream's length in output frames
    Int64 m_deliveredFrames = 0; // handed out so far
};

} // namespace vesk
