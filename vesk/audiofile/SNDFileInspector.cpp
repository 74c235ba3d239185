#include "vesk/audiofile/SNDFileInspector.h"

#include "platform/audiofile/ExtAudioFile.h"
#include "vesk/audiofile/FileDamage.h"
#include "vesk/audiofile/SampleRateLimits.h"
#include "vesk/foundation/Utils.h"

#include <cmath>

namespace vesk {

namespace {

bool isOpen(const std::shared_ptr<SNDFileHandle>& handle) {
    return handle && handle->rawHandle();
}

} // namespace

status SNDFileInspector::inspectFile(Path path) {
    m_path = path;
    status inspected = inspectWithLibrary(path);
    // The library refuses some chained Ogg files without a reason, or for want of a length: they
    // are told in their own words. (The readers refuse the chained files it takes; the scan stays
    // off the caller's thread for every file that inspects well.)
    if (!inspected)
        if (auto chained = chainedOggRefusal(path)) return *chained;
    return inspected;
}

status SNDFileInspector::inspectWithLibrary(const Path& path) {
    m_handle = std::make_shared<SNDFileHandle>(path.c_str());
    if (!isOpen(m_handle)) return PXO_ERROR(1, "Can not open file at path: " + path.string());
    if (status rate = checkFileSampleRate(m_handle->samplerate(), path.string()); !rate) {
        m_handle.reset();
        return rate;
    }
    // The library's count for a stream whose end it cannot find (a cut-off Ogg file) is its
    // largest number: no length is known, so there is nothing to report. A FLAC file written to a
    // pipe states no length and is whole: it is read to its end.
    if (m_handle->frames() < 0 || (m_handle->frames() == SF_COUNT_MAX && !lengthUnstated())) {
        m_handle.reset();
        return PXO_ERROR(2, "The length of the file at path is unknown: it may be damaged or cut off: " +
                                path.string());
    }
    return true;
}

Optional<std::string> SNDFileInspector::textForKey(TextKey key) {
    if (!isOpen(m_handle)) return {};
    int field = 0;
    switch (key) {
    case TextKey::title:
        field = SF_STR_TITLE;
        break;
    case TextKey::artist:
        field = SF_STR_ARTIST;
        break;
    case TextKey::album:
        field = SF_STR_ALBUM;
        break;
    case TextKey::copyright:
        field = SF_STR_COPYRIGHT;
        break;
    case TextKey::comments:
        field = SF_STR_COMMENT;
        break;
    case TextKey::track:
        field = SF_STR_TRACKNUMBER;
        break;
    case TextKey::year:
        field = SF_STR_DATE;
        break;
    case TextKey::genre:
        field = SF_STR_GENRE;
        break;
    case TextKey::composer:
    case TextKey::tempo:
        return {}; // the library has no such field
    }
    const char* text = m_handle->getString(field);
    if (!text) return {};
    return std::string(text);
}

// "3/12" holds the number and the count; any other text is the number alone.
Optional<std::string> SNDFileInspector::trackNumber() {
    Optional<std::string> text = textForKey(TextKey::track);
    if (!text) return text;
    const auto fields = utils::str::split(text.value(), '/');
    return fields.size() == 2 ? fields[0] : text.value();
}

Optional<std::string> SNDFileInspector::maxTrackNumber() {
    Optional<std::string> text = textForKey(TextKey::track);
    if (!text) return text;
    const auto fields = utils::str::split(text.value(), '/');
    if (fields.size() != 2) return {};
    return fields[1];
}

bool SNDFileInspector::lengthUnstated() const {
    return (m_handle->format() & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && m_handle->frames() == SF_COUNT_MAX;
}

Optional<Int64> SNDFileInspector::lengthInFrames() {
    if (!isOpen(m_handle) || lengthUnstated()) return {};
    return static_cast<Int64>(m_handle->frames());
}

bool SNDFileInspector::isOpus() {
    return isOpen(m_handle) && (m_handle->format() & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS;
}

Optional<AudioFormat> SNDFileInspector::audioFormat() {
    if (!isOpen(m_handle)) return {};
    Int32 bytes = 4; // floats, doubles and compressed codecs
    switch (m_handle->format() & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        bytes = 1;
        break;
    case SF_FORMAT_PCM_16:
        bytes = 2;
        break;
    case SF_FORMAT_PCM_24:
        bytes = 3;
        break;
    default:
        break;
    }
    return AudioFormat{static_cast<Float32>(m_handle->samplerate()), m_handle->channels(), bytes};
}

Optional<double> SNDFileInspector::durationInSeconds() {
    Optional<AudioFormat> format = audioFormat();
    if (!format) return format.has_error() ? Optional<double>(format.error()) : Optional<double>();
    Optional<Int64> frames = lengthInFrames();
    if (!frames) return frames.has_error() ? Optional<double>(frames.error()) : Optional<double>();
    return static_cast<double>(static_cast<float>(frames.value()) / format.value().sampleRate);
}

Optional<Int64> SNDFileInspector::lengthInFramesUsingAudioFormat(AudioFormat target) {
    Optional<AudioFormat> format = audioFormat();
    if (!format) return format.has_error() ? Optional<Int64>(format.error()) : Optional<Int64>();
    Optional<Int64> frames = lengthInFrames();
    if (!frames) return frames;
    return audiofile::scaleFrames(frames.value(), format.value().sampleRate, target.sampleRate);
}

} // namespace vesk
