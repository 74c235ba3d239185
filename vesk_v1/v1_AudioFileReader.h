// The older generation's reader frame: chunks of one list of 32-bit floats per channel in the
// output format; an empty chunk (or an empty first list) means nothing more can be read.
// One thread at a time.
#pragma once

#include "vesk_v1/v1_Types.h"

#include <string>

namespace v1_vesk {

class AudioFileReader {
public:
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
    AudioFormat m_inputFileFormat; // zero until opened
    AudioFormat m_outputFormat;    // zero until set
    std::string m_path;
};

} // namespace v1_vesk
