/*
 * Answers the older inspector's questions from an engine inspector, with one template serving both
 * engines. A successful inspectFile comes first; before it, and after a failed one, the getters
 * return false. The text getters share one lookup by key, and the length for another format is
 * worked out from the file's own length and rate.
 */
#include "vesk_v1/v1_EngineFileInspector.h"

#include "vesk_v1/v1_Utils.h"

namespace v1_vesk {

namespace {

// Assigns only when there is a value, which keeps the caller's variable unchanged on false.
template <typename T, typename Out> bool answer(const pxo::optional<T>& result, Out& out) {
    if (!result) return false;
    out = result.value();
    return true;
}

} // namespace

template <typename Engine> bool EngineFileInspector<Engine>::inspectFile(const std::string& path) {
    m_path = path;
    const vesk::status inspected = m_inspector.inspectFile(vesk::Path(path));
    m_inspected = static_cast<bool>(inspected);
    if (!m_inspected) {
        // A file that does not open leaves nothing known about it, its path included.
        m_path.clear();
        VESK_WARN("%s", inspected.error().description.c_str());
    }
    return m_inspected;
}

template <typename Engine>
bool EngineFileInspector<Engine>::text(vesk::AudioFileInspector::TextKey key, std::string& out) {
    // The flag is tested first, so the engine is not asked for a text until an inspection has
    // succeeded.
    return m_inspected && answer(m_inspector.textForKey(key), out);
}

template <typename Engine> bool EngineFileInspector<Engine>::getTitle(std::string& title) {
    return text(vesk::AudioFileInspector::TextKey::title, title);
}
template <typename Engine> bool EngineFileInspector<Engine>::getArtist(std::string& artist) {
    return text(vesk::AudioFileInspector::TextKey::artist, artist);
}
template <typename Engine> bool EngineFileInspector<Engine>::getAlbum(std::string& album) {
    return text(vesk::AudioFileInspector::TextKey::album, album);
}
template <typename Engine> bool EngineFileInspector<Engine>::getTrackNumber(std::string& trackNumber) {
    return text(vesk::AudioFileInspector::TextKey::track, trackNumber);
}
template <typename Engine> bool EngineFileInspector<Engine>::getYear(std::string& year) {
    return text(vesk::AudioFileInspector::TextKey::year, year);
}
template <typename Engine> bool EngineFileInspector<Engine>::getGenre(std::string& genre) {
    return text(vesk::AudioFileInspector::TextKey::genre, genre);
}

template <typename Engine> bool EngineFileInspector<Engine>::getDurationInSeconds(double& seconds) {
    return m_inspected && answer(m_inspector.durationInSeconds(), seconds);
}

template <typename Engine> bool EngineFileInspector<Engine>::getLengthInFrames(Int64& frames) {
    return m_inspected && answer(m_inspector.lengthInFrames(), frames);
}

template <typename Engine>
bool EngineFileInspector<Engine>::getLengthInFramesUsingAudioFormat(const AudioFormat& format,
                                                                    Int64& frames) {
    // Both values go into locals, so a failure of either leaves frames untouched. As an example,
    // 100 frames at 44100 Hz are 108.8 at 48000 Hz, which rounds to 109.
    AudioFormat own;
    Int64 length = 0;
    if (!getAudioFormat(own) || !getLengthInFrames(length)) return false;
    frames = lengthAtRate(length, own.sampleRate, format.sampleRate);
    return true;
}

template <typename Engine> bool EngineFileInspector<Engine>::getAudioFormat(AudioFormat& format) {
    return m_inspected && answer(m_inspector.audioFormat(), format);
}

// The header declares these two instances extern and the member bodies are in this file, so
// another engine type needs its own line here, or its users will not link.
template class EngineFileInspector<vesk::SNDFileInspector>;
template class EngineFileInspector<vesk::CoreAudioFileInspector>;

} // namespace v1_vesk
