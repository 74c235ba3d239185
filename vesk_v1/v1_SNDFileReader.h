// Reads WAVE, AIFF, Ogg and FLAC files through the engine's libsndfile reader, converted to the
// output format, with the older interface: a file that does not open is reported in a message box.
// Owned by one import and used by its thread only; no locks.
#pragma once

#include "vesk/audiofile/SNDFileReader.h"
#include "vesk_v1/v1_AudioFileReader.h"

namespace v1_vesk {

class SNDFileReader final : public AudioFileReader {
public:
    void seek(Int64 frame) override;
    Int64 tell() override;
    // One list per output channel; empty lists at the end of the file or after a failed read.
    SampleChunk readSampleChunkWithSize(Int64 frames) override;
    Int64 inputFileSizeInOutputFormatFrames() override;
    bool open(const std::string& path) override;
    void close() override;

    // Whether a read of up to 512 frames delivers anything (the factory's probe).
    bool testRead();

private:
    vesk::SNDFileReader m_reader;
    bool m_open = false;
};

} // namespace v1_vesk
