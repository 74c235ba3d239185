// Reads WAVE, AIFF, Ogg and FLAC files through libsndfile and delivers chunks in the output format.
// Owned by one import (or the reader factory's probe) and used by one thread; no locks.
#pragma once

#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/ReaderConversion.h"

#include "vesk/audiofile/SNDFileHandle.h"
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vesk {

class SNDFileReader : public AudioFileReader {
public:
    ~SNDFileReader() override;

    Int64 inputFileSizeInOutputFormatFrames() override;
    // The flags are not read. The output format must be set before. A file rate outside the
    // readable ones is refused here.
    status open(Path path, AudioFileReaderFlags flags) override;
    void close() override;

    // The factory's probe: whether a read of up to 512 frames delivers anything. Moves the read
    // position, so the probing reader is thrown away afterwards.
    bool testRead();
    // The file's rate and channels with 4 bytes per sample, set by open.
    const AudioFormat& inputFormat() const { return m_inputFormat; }
    // Moves the read position to a frame of the file and starts a new converted stream there; the
    // position is the file's frame that the library reads next.
    void seek(Int64 frame);
    Int64 tell() const;

protected:
    status readChunk(Int64 n, SampleChunk& chunk) override;

private:
    status readFileFrames(Int64 n, SampleChunk& chunk);
    // The damage met after the frames read so far, in words for the user as well.
    pxo::Error damage(const std::string& reason) const;

    std::shared_ptr<SNDFileHandle> m_file;
    Path m_path;
    // Whether the file's stated length is exact, so a decoder that stops short of it met damage.
    bool m_lengthExact = false;
    // The frames the file states it holds: more than the library finds in a WAVE cut short.
    Int64 m_statedFrames = 0;
    ReaderConversion m_conversion;
    AudioFormat m_inputFormat;
    std::vector<float> m_interleaved; // the library's frames, reused from read to read
    Int64 m_framesRead = 0;
    std::optional<pxo::Error> m_damage; // met by the library, reported on the next read
    // For a file whose channel order is not the document's, the file channel of each list.
    std::span<const size_t> m_waveFromFileChannels;
};

} // namespace vesk
