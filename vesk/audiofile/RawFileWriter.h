// Writes headerless sample files: every chunk's samples interleaved frame by frame as native-endian
// 32-bit floats, at the input's rate and channel count (the output format is not looked at).
// Owned by one export and used by the exporting thread only.
#pragma once

#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/audiofile/PendingFile.h"

#include <cstdio>

namespace vesk {

class RawFileWriter : public AudioFileWriter {
public:
    ~RawFileWriter() override;

    status writeSampleChunk(SampleChunk chunk, Int64& framesWritten) override;
    status open(Path path, AudioFileWriterFlags flags) override;
    void close() override;

private:
    std::FILE* m_file = nullptr;
    AudioFileWriterFlags m_flags;
    PendingFile m_target;
};

} // namespace vesk
