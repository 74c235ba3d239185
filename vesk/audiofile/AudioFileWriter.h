// The abstract writer every export goes through, and its export options.
// A writer is owned by one export (shared pointer) and used by the exporting thread only; it takes
// no locks. Calling order: setInputFormat, setOutputFormat, open, writeSampleChunk per chunk (a
// failed status ends the export without close), close.
#pragma once

#include "platform/foundation/File.h"
#include "vesk/audiofile/AudioFileType.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <memory>
#include <string>

namespace vesk {

struct AudioFileWriterFlags {
    bool useAppleLossless = false; // an MPEG-4 target gets Apple Lossless instead of AAC
    bool aiffc = false;            // an AIFF target is written as AIFF-C
    bool opus = false;             // an Ogg target gets Opus instead of Vorbis
    bool writeMetadata = false;
    WaveDocumentMetadata metadata;
    bool interleaved = true;  // the raw writer supports interleaved frames only
    bool floatSamples = true; // WAV with 4-byte output: IEEE float instead of 32-bit integer
    Int32 bitrate = 0;        // MP3 constant bit rate in kbit/s; 0 keeps the encoder's default
    Int32 ditherMode = 2;
    // Follow: a link at the path is followed and its target replaced. Refuse: the path is used as
    // it stands, for a name made in a folder where a link must not lead the file elsewhere.
    foundation::Links targetLinks = foundation::Links::Follow;
    // Replace: the finished file replaces one at the path. Keep: it takes the path only while
    // nothing is there (a name chosen as free), else the export fails and that file stays.
    foundation::Existing existingTarget = foundation::Existing::Replace;
};

class AudioFileWriter {
public:
    // A new, unopened writer for the kind; never null. Flags and format do not take part.
    static std::shared_ptr<AudioFileWriter> AudioFileWriterForFileType(AudioFileType type,
                                                                       const AudioFileWriterFlags& flags,
                                                                       const AudioFormat& format);
    // How many channels the kind's writer can store; an export with more mixes them down.
    static Int32 maximumChannelCount(AudioFileType type, const AudioFileWriterFlags& flags = {});
    // What a file of the kind written from `format` holds: no more channels than it has room for,
    // the rate it can state, and the sample width it stores (0 for a lossy kind, which keeps none).
    static AudioFormat storedFormat(AudioFileType type, const AudioFileWriterFlags& flags,
                                    AudioFormat format);

    virtual ~AudioFileWriter() = default;

    // Writes one chunk in the input format (one equal-length list per input channel). The chunk
    // stays the caller's, so an export loop can refill the same one. framesWritten counts input
    // frames, whatever rate conversion happens.
    virtual status writeSampleChunk(const SampleChunk& chunk, Int64& framesWritten) = 0;
    virtual status open(Path path, AudioFileWriterFlags flags) = 0;
    // Finishes the file and puts it in place; until then an existing file at the path is untouched.
    virtual void close() = 0;
    // Whether the last close put the finished file at the path (else an existing file stayed).
    bool closedWithFinishedFile() const { return m_closedWithFinishedFile; }
    // Why the disk refused the file at the last failed open, write or close (an errno value), so
    // the export can tell the user; 0 when the failure was not the disk's.
    int refusalReason() const { return m_refusalReason; }

    const AudioFormat& inputFormat() const { return m_inputFormat; }
    const AudioFormat& outputFormat() const { return m_outputFormat; }
    void setInputFormat(const AudioFormat& format) { m_inputFormat = format; }
    void setOutputFormat(const AudioFormat& format) { m_outputFormat = format; }

protected:
    AudioFormat m_inputFormat;
    AudioFormat m_outputFormat;
    bool m_closedWithFinishedFile = false;
    int m_refusalReason = 0;
};

// The text stored as a file's track number: the number, then "/" and the count unless the number
// already holds a "/" or the count is empty. Empty when there is no track number (no entry then).
std::string trackNumberText(const std::string& trackNumber, const std::string& trackCount);

} // namespace vesk
