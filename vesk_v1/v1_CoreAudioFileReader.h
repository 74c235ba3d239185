// Reads every file the libsndfile reader does not take through the engine's platform reader (the
// layer decodes and converts to the output format), with the older interface: a file that does not
// open as sound is explained in an "Invalid <EXT> file" message box. Owned by one import and used by
// its thread only; no locks.
#pragma once

#include "vesk/audiofile/CoreAudioFileReader.h"
#include "vesk_v1/v1_AudioFileReader.h"

namespace v1_vesk {

class CoreAudioFileReader final : public AudioFileReader {
public:
    void seek(Int64 frame) override;
    // The file frame reached: where the last seek put it plus the frames read since, at the file's rate.
    Int64 tell() override;
    // One list per output channel; empty lists at the end of the file or after a failed read.
    SampleChunk readSampleChunkWithSize(Int64 frames) override;
    Int64 inputFileSizeInOutputFormatFrames() override;
    bool open(const std::string& path) override;
    void close() override;

private:
    vesk::CoreAudioFileReader m_reader;
    bool m_open = false;
    Int64 m_seekFrame = 0;
    Int64 m_framesDelivered = 0; // output frames since the last seek
};

} // namespace v1_vesk
