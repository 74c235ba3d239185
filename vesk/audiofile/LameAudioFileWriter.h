// MP3 export through the LAME encoder. The file is laid out as an ID3v2 tag, the encoded frames
// and one ID3v1 tag; at close the encoder's information frame replaces the placeholder frame that
// directly follows the ID3v2 tag.
#pragma once

#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/audiofile/PendingFile.h"

#include <cstdio>
#include <string>
#include <vector>

struct lame_global_struct;

namespace vesk {

// Made by the writer factory and owned, through a shared pointer, by the one export that drives it;
// used by one thread at a time. The file is written beside the target under a temporary name and
// renamed over it by close, so a failed export leaves whatever was at the path untouched.
class LameAudioFileWriter : public AudioFileWriter {
public:
    LameAudioFileWriter();
    ~LameAudioFileWriter() override;
    LameAudioFileWriter(const LameAudioFileWriter&) = delete;
    LameAudioFileWriter& operator=(const LameAudioFileWriter&) = delete;

    vesk::status writeSampleChunk(const SampleChunk& chunk, Int64& framesWritten) override;
    vesk::status open(Path path, AudioFileWriterFlags flags) override;
    void close() override;

private:
    // A new encoder with every setting of the open file; bit rate 0 keeps the default.
    status createEncoder(Int32 bitrate);
    // Ends the encoder context; safe to call at any point and more than once.
    void releaseEncoder();
    // Closes and removes the unfinished temporary file, leaving the target path alone.
    void discardFile();
    [[nodiscard]] bool writeBytes(const unsigned char* bytes, size_t count);

    lame_global_struct* m_encoder = nullptr;
    FILE* m_file = nullptr;
    Int64 m_tagOffset = 0;
    std::vector<unsigned char> m_outputBuffer;
    std::vector<float> m_interleaved; // the encoder's input, reused from chunk to chunk
    std::string m_path;
    PendingFile m_pendingFile;
};

namespace mp3 {

// The encoder's input for one chunk: stereo frames, left then right. One list feeds both sides;
// with two lists a list whose samples sum to NaN is replaced by the other one (the left list wins
// when both do); samples are clipped to full scale. Fills `interleaved` (reusing its memory); false,
// with it empty, for a chunk of another shape or without frames.
bool interleaveForEncoder(const SampleChunk& chunk, std::vector<float>& interleaved);

// The rate an MP3 file can state that lies nearest to the rate (48000 for anything above it); the
// encoder converts to it.
int storableSampleRate(double rate);

// Whether the encoder's frames at its bit rate, rate and mode hold the information frame.
bool infoFrameFits(lame_global_struct* encoder);
// The encoder's next higher bit rate for its MPEG version; 0 at the highest.
int nextBitrate(lame_global_struct* encoder);

// The number of the encoder's ID3 genre whose name equals genre in any letter case, or -1.
int genreNumber(const std::string& genre);

} // namespace mp3

} // namespace vesk
