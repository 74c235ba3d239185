// Writes FLAC, Ogg Vorbis and Ogg Opus files through libsndfile, converting the input chunks to the output
// rate and channel count first. Owned by one export and used by the exporting thread only.
#pragma once

#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/audiofile/PendingFile.h"
#include "vesk/audiofile/WriterConversion.h"

#include "vesk/audiofile/SNDFileHandle.h"
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vesk {

class SNDAudioFileWriter : public AudioFileWriter {
public:
    ~SNDAudioFileWriter() override;

    status writeSampleChunk(const SampleChunk& chunk, Int64& framesWritten) override;
    status open(Path path, AudioFileWriterFlags flags) override;
    void close() override;

private:
    status writeInterleaved(const SampleChunk& chunk);
    void releaseFile();

    // The pending file as the library sees it. The library ignores failed writes when it
    // finishes a file, so they are noted here and keep a truncated file from replacing the target.
    struct PendingFileIO {
        int fd = -1;   // closed after the library is done with it
        int error = 0; // errno of the first failed write
    };

    std::shared_ptr<SNDFileHandle> m_handle;
    WriterConversion m_conversion;
    AudioFileWriterFlags m_flags;
    PendingFile m_target;
    PendingFileIO m_io;
    std::vector<float> m_interleaved; // reused from chunk to chunk
    // For a file whose channel order is not the document's, which list each file channel takes.
    std::span<const size_t> m_fileChannelOrder;
};

// 0 for a FLAC file name, 1 for Ogg Vorbis, 2 for anything else.
int fileTypeForFileName(const Path& path);

namespace opus {

// The rate an Opus stream is encoded at for samples at `rate`: the lowest of the rates the codec
// has that keeps the whole band, 48000 for anything above them; the writer converts to it.
int storableSampleRate(double rate);

} // namespace opus

} // namespace vesk
