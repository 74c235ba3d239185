// The older inspectors over the engine's: v1_vesk::SNDFileInspector (libsndfile, for Ogg and FLAC)
// and v1_vesk::CoreAudioFileInspector (the platform layer, for the rest). The getters answer from
// the engine's inspector with the older interface: true with the value, or false leaving the
// out-parameter as it was. The track number is the stored text ("3/12"). Made, used and dropped by
// one user on one thread.
#pragma once

#include "vesk/audiofile/CoreAudioFileInspector.h"
#include "vesk/audiofile/SNDFileInspector.h"
#include "vesk_v1/v1_AudioFileInspector.h"

namespace v1_vesk {

// The engine inspector with its stored texts open to the older getters.
template <typename Engine> class StoredTextInspector final : public Engine {
public:
    using Engine::textForKey;
};

template <typename Engine> class EngineFileInspector : public AudioFileInspector {
public:
    bool inspectFile(const std::string& path) override;
    bool getTitle(std::string& title) override;
    bool getArtist(std::string& artist) override;
    bool getAlbum(std::string& album) override;
    bool getTrackNumber(std::string& trackNumber) override;
    bool getYear(std::string& year) override;
    bool getGenre(std::string& genre) override;
    bool getDurationInSeconds(double& seconds) override;
    bool getLengthInFrames(Int64& frames) override;
    // Rounded to the nearest frame, as a converting reader delivers it.
    bool getLengthInFramesUsingAudioFormat(const AudioFormat& format, Int64& frames) override;
    bool getAudioFormat(AudioFormat& format) override;

private:
    bool text(vesk::AudioFileInspector::TextKey key, std::string& out);

    StoredTextInspector<Engine> m_inspector;
    bool m_inspected = false;
};

using SNDFileInspector = EngineFileInspector<vesk::SNDFileInspector>;
using CoreAudioFileInspector = EngineFileInspector<vesk::CoreAudioFileInspector>;

extern template class EngineFileInspector<vesk::SNDFileInspector>;
extern template class EngineFileInspector<vesk::CoreAudioFileInspector>;

} // namespace v1_vesk
