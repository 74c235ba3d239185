// The older generation's reader frame: chunks of one list of 32-bit floats per channel in the
// output format; an empty chunk (or an empty first list) means nothing more can be read.
// One thread at a time.
#pragma once

#include "vesk_v1/v1_Types.h"

#include <memory>
#include <string>

namespace vesk {
class AudioFileReader;
}

namespace v1_vesk {

enum AudioFileReaderKind : int {
    ReaderKindPlatform = 0,
    ReaderKindSoundFileLibrary = 1,
    ReaderKindRIXDocument = 2,
    ReaderKindUnsupported = 3,
};

// WAVE, AIFF, Ogg and FLAC go to libsndfile, ".rix" bundles to the document reader, a file of no
// type is unsupported, every other type goes to the platform layer.
AudioFileReaderKind fileReaderTypeForFileType(int type);

class AudioFileReader {
public:
    // A new, unopened reader for the file, or none for a file of no type (after a "File Import
    // Error" box). A file libsndfile opens but reads nothing from goes to the platform reader.
    static std::shared_ptr<AudioFileReader> AudioFileReaderForFile(const std::string& path);

    virtual ~AudioFileReader() = default;
    virtual void seek(Int64 frame) = 0;
    virtual Int64 tell() = 0;
    virtual SampleChunk readSampleChunkWithSize(Int64 frames) = 0;
    virtual Int64 inputFileSizeInOutputFormatFrames() = 0;
    // The output format must be set before.
    virtual bool open(const std::string& path) = 0;
    virtual void close() = 0;

    const AudioFormat& outputFormat() const { return m_outputFormat; }
    const AudioFormat& inputFileFormat() const { return m_inputFileFormat; }
    void setOutputFormat(const AudioFormat& format) { m_outputFormat = format; }

protected:
    // The engine reader's next chunk; after a failed read (with a warning) or when it is not open,
    // the end: one empty list per output channel.
    SampleChunk readFromEngineReader(vesk::AudioFileReader& reader, bool isOpen, Int64 frames) const;

    AudioFormat m_inputFileFormat; // zero until opened
    AudioFormat m_outputFormat;    // zero until set
    std::string m_path;
};

} // namespace v1_vesk
