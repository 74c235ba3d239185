// Writes WAVE, AIFF, CAF and MPEG-4 (AAC or Apple Lossless) files through the platform audio-file
// layer, the container chosen by the path's extension. Input chunks are converted to the output
// rate and channel count first; the layer then encodes the file's sample format. The file is
// written beside the target and put in place by close. Owned by one export, used by its thread.
#pragma once

#include "platform/audiofile/ExtAudioFile.h"
#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/audiofile/PendingFile.h"
#include "vesk/audiofile/WriterConversion.h"

#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class CoreAudioFileWriter : public AudioFileWriter {
public:
    // Made and ended here, not inline, so that code making one never calls the platform layer's
    // ExtAudioFile itself: only this library links it.
    CoreAudioFileWriter();
    ~CoreAudioFileWriter() override;

    status writeSampleChunk(const SampleChunk& chunk, Int64& framesWritten) override;
    status open(Path path, AudioFileWriterFlags flags) override;
    void close() override;

private:
    status writeFrames(const SampleChunk& chunk);
    bool succeeded(audiofile::Status status, const char* operation);
    void abandon();

    std::unique_ptr<audiofile::ExtAudioFile> m_file;
    AudioFileWriterFlags m_flags;
    WriterConversion m_conversion;
    PendingFile m_target;
    std::vector<float> m_interleaved; // reused from chunk to chunk
};

struct PlatformFileFormat {
    audiofile::FileTypeID type;
    audiofile::StreamDescription format;
};

// The container and data format for a path's extension, the output format and the flags; none
// for an extension the writer does not write.
std::optional<PlatformFileFormat> platformFileFormat(const Path& path, const AudioFormat& output,
                                                     const AudioFileWriterFlags& flags);

} // namespace vesk
