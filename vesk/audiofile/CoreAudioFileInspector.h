// Answers for every file kind the sound-file library and the document bundles do not take (WAVE,
// AIFF, CAF, AAC, MP3, MPEG-4 audio and video, raw and unknown files) through the platform
// audio-file layer: the data format, the tags, the estimated duration and the exact length. It
// never reads samples for the caller. Made, used and dropped by one user on one thread; the file
// stays open as long as this object lives.
#pragma once

#include "platform/audiofile/ExtAudioFile.h"
#include "vesk/audiofile/AudioFileInspector.h"

#include <memory>
#include <optional>

namespace vesk {

class CoreAudioFileInspector : public AudioFileInspector {
public:
    // Made and ended here, not inline, so that code making one never calls the platform layer's
    // ExtAudioFile itself: only this library links it.
    CoreAudioFileInspector();
    ~CoreAudioFileInspector() override;

    status inspectFile(Path path) override;

    Optional<std::string> trackNumber() override;
    Optional<std::string> maxTrackNumber() override;
    Optional<std::string> year() override;

    Optional<double> durationInSeconds() override;
    Optional<Int64> lengthInFrames() override;
    Optional<Int64> lengthInFramesUsingAudioFormat(AudioFormat format) override;
    Optional<AudioFormat> audioFormat() override;
    // The data format's float flag alone, whatever the width or codec.
    bool is32BitIEEEFloat() override;
    // The codec FFmpeg found in the file.
    bool isAppleLossless() override;
    // The file's own header: a FORM of the AIFC kind.
    bool isAIFFC() override;

protected:
    Optional<std::string> textForKey(TextKey key) override;

private:
    std::unique_ptr<audiofile::ExtAudioFile> m_file;
    std::optional<audiofile::InfoDictionary> m_info; // present once the file is read
    AudioFormat m_format;
    audiofile::StreamDescription m_description;
};

} // namespace vesk
