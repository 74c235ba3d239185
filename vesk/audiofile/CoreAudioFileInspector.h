// Inspects every file kind the sound-file library and document inspectors do not take (WAVE,
// AIFF, CAF, AAC, MP3, MPEG-4 audio and video, raw and unknown files) through the platform
// audio-file layer: the data format, the tags, the estimated duration and the exact length. It
// never reads samples for the caller. Made, used and dropped by one user on one thread; the file
// stays open for the inspector's life.
#pragma once

#include "platform/audiofile/ExtAudioFile.h"
#include "vesk/audiofile/AudioFileInspector.h"

#include <memory>
#include <optional>

namespace vesk {

class CoreAudioFileInspector : public AudioFileInspector {
public:
    ~CoreAudioFileInspector() override = default;

    status inspectFile(Path path) override;

    Optional<std::string> title() override;
    Optional<std::string> artist() override;
    Optional<std::string> album() override;
    Optional<std::string> composer() override;
    Optional<std::string> copyright() override;
    Optional<std::string> comments() override;
    Optional<std::string> tempo() override;
    Optional<std::string> trackNumber() override;
    Optional<std::string> maxTrackNumber() override;
    Optional<std::string> year() override;
    Optional<std::string> genre() override;

    Optional<double> durationInSeconds() override;
    Optional<Int64> lengthInFrames() override;
    Optional<Int64> lengthInFramesUsingAudioFormat(AudioFormat format) override;
    Optional<AudioFormat> audioFormat() override;
    // The data format's float flag alone, whatever the width or codec.
    bool is32BitIEEEFloat() override;

private:
    // The tag's text, an empty result when the file lacks it, an error before an inspection.
    Optional<std::string> tag(const char* key);

    std::unique_ptr<audiofile::ExtAudioFile> m_file;
    std::optional<audiofile::InfoDictionary> m_info; // present once inspected
    AudioFormat m_format;
    audiofile::StreamDescription m_description;
};

} // namespace vesk
