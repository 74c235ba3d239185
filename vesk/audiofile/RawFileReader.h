// Reads headerless sample data: interleaved 32-bit float samples in native byte order, whose rate
// and channel count the caller states in the flags' raw format. Owned by one import; one thread.
#pragma once

#include "platform/foundation/File.h"
#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/ReaderConversion.h"

#include <vector>

namespace vesk {

class RawFileReader : public AudioFileReader {
public:
    ~RawFileReader() override;

    Int64 inputFileSizeInOutputFormatFrames() override;
    status open(Path path, AudioFileReaderFlags flags) override;
    void close() override;

protected:
    // A trailing partial frame is never delivered.
    status readChunk(Int64 n, SampleChunk& chunk) override;

private:
    status readFileFrames(Int64 n, SampleChunk& chunk);

    foundation::File m_file;
    Int64 m_position = 0; // bytes of the file delivered so far
    ReaderConversion m_conversion;
    AudioFormat m_inputFormat;
    std::vector<float> m_interleaved; // the file's frames, reused from read to read
};

} // namespace vesk
