// Reads headerless sample data: interleaved 32-bit float samples in native byte order, whose rate
// and channel count the caller states in the flags' raw format. Owned by one import; one thread.
#pragma once

#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/ReaderConversion.h"

#include <cstdio>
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

    std::FILE* m_inFile = nullptr;
    ReaderConversion m_conversion;
    AudioFormat m_inputFormat;
    std::vector<float> m_interleaved; // the file's frames, reused from read to read
};

// The stream's length in bytes; its position is left where it was. -1 without a stream.
Int64 fileSizeInBytes(std::FILE* f);

} // namespace vesk
