// The older generation's sound-file writers: a base with the older bool interface and its factory,
// and three writers that check what the older engine refuses and hand the file itself to the
// engine's writer of the same kind (the platform layer for WAVE, AIFF, CAF and MPEG-4; libsndfile
// for 16-bit FLAC and Ogg Vorbis; LAME for MP3). Like those, they write beside the target and put
// the file in place at close, so a failed or abandoned export leaves an existing file as it was.
// Owned by one export (shared pointer) and used by its thread only; no locks.
#pragma once

#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk_v1/v1_AudioFileType.h"
#include "vesk_v1/v1_Types.h"

#include <memory>
#include <string>

namespace v1_vesk {

struct AudioFileWriterFlags {
    bool useAppleLossless = false; // an MPEG-4 target gets Apple Lossless instead of AAC
    bool writeMetadata = false;
    WaveDocumentMetadata metadata;
    Int32 bitrate = 0; // MP3 bit rate in kbit/s; 0 keeps the encoder's default
    Int32 ditherMode = 2;
};

enum AudioFileWriterKind : int { WriterKindPlatform = 0, WriterKindSoundFileLibrary = 1, WriterKindLame = 2 };

// Ogg Vorbis and FLAC go to libsndfile, MP3 to LAME, every other type to the platform layer.
AudioFileWriterKind fileWriterTypeForFileType(int type);

class AudioFileWriter {
public:
    // A new, unopened writer of the type's kind; never null. open() picks the container by the
    // path's extension.
    static std::shared_ptr<AudioFileWriter> AudioFileWriterForFileType(int type);

    virtual ~AudioFileWriter();
    // framesWritten: the input frames taken. A failure ends the export without close().
    virtual bool writeSampleChunk(const SampleChunk& chunk, Int64& framesWritten);
    virtual bool open(const std::string& path, AudioFileWriterFlags flags) = 0;
    // Finishes the file and puts it in place.
    virtual void close();
    // Whether the last close put the finished file at the path (else an existing file stayed).
    bool closedWithFinishedFile() const { return m_closedWithFinishedFile; }

    const AudioFormat& inputFormat() const { return m_inputFormat; }
    const AudioFormat& outputFormat() const { return m_outputFormat; }
    void setInputFormat(const AudioFormat& format) { m_inputFormat = format; }
    void setOutputFormat(const AudioFormat& format) { m_outputFormat = format; }

protected:
    // Opens the engine's writer on path with the older options; false after a warning.
    bool openEngineWriter(std::shared_ptr<vesk::AudioFileWriter> writer, const std::string& path,
                          const AudioFormat& fileFormat, vesk::AudioFileWriterFlags engineFlags);
    // The older platform and MP3 writers warn about chunks of a frame count not divisible by 8.
    bool m_warnsOfUnalignedChunks = false;

    AudioFormat m_inputFormat;
    AudioFormat m_outputFormat;
    std::string m_path;
    AudioFileWriterFlags m_flags;

private:
    std::shared_ptr<vesk::AudioFileWriter> m_engineWriter;
    bool m_closedWithFinishedFile = false;
};

// The container kind by the path's lower-cased extension: "wav" 6, "aiff" 7, "m4a", "aac" and
// "m4r" 3, "caf" 4, "mp3" 8, anything else 0 ("aif" included).
int outputFileTypeForFile(const std::string& path);

class CoreAudioFileWriter final : public AudioFileWriter {
public:
    CoreAudioFileWriter() { m_warnsOfUnalignedChunks = true; }
    // Refuses an input width other than 4 bytes and a container other than WAVE, AIFF, CAF and
    // MPEG-4. PCM samples are integers of the output width; AAC is always stereo.
    bool open(const std::string& path, AudioFileWriterFlags flags) override;
};

class SNDAudioFileWriter final : public AudioFileWriter {
public:
    // FLAC (always 16-bit) or Ogg Vorbis by the path's older file type; anything else is refused.
    bool open(const std::string& path, AudioFileWriterFlags flags) override;
};

class LameAudioFileWriter final : public AudioFileWriter {
public:
    LameAudioFileWriter() { m_warnsOfUnalignedChunks = true; }
    // Mono output for one output channel, else stereo; the track number goes without its maximum.
    bool open(const std::string& path, AudioFileWriterFlags flags) override;
};

} // namespace v1_vesk
