// Writes headerless sample files: every chunk's samples interleaved frame by frame as native-endian
// 32-bit floats, at the input's rate and channel count (the output format is not looked at).
// Owned by one export and used by the exporting thread only.
#pragma once

#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/audiofile/PendingFile.h"

#include <cstdio>
#include <vector>

namespace vesk {

class RawFileWriter : public AudioFileWriter {
public:
    ~RawFileWriter() override;

    status writeSampleChunk(const SampleChunk& chunk, Int64& framesWritten) override;
    status open(Path path, AudioFileWriterFlags flags) override;
    void close() override;

private:
    std::FILE* m_file = nullptr;
    AudioFileWriterFlags m_flags;
    PendingFile m_target;
    std::vector<float> m_interleaved; // reused from chunk to chunk
};

} // namespace vesk
