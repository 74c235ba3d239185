#include "vesk/document/BundleInspectors.h"

#include "vesk/document/BundleReaders.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/storage/AudioClip.h"

namespace vesk {

namespace {

Optional<std::string> nonEmpty(const std::string& text) {
    if (text.empty()) return {};
    return text;
}

} // namespace

RIXFileInspector::RIXFileInspector() = default;
RIXFileInspector::~RIXFileInspector() = default;

status RIXFileInspector::inspectFile(Path path) {
    m_path = path;
    m_document = std::make_shared<WaveDocument>();
    auto opened = m_document->initWithDataAtPath(path, true, WaveDocument::BundleAccess::ReadOnly);
    if (!opened) return opened.error();
    return true;
}

WaveDocumentRevisionID RIXFileInspector::reference() const {
    return m_document->initialDocumentRevisionID();
}

AudioFormat RIXFileInspector::clipFormat() const {
    return m_document->audioClip()->audioFormat(
        m_document->audioClipRevisionIDByDocumentRevisionID(reference()));
}

Optional<std::string> RIXFileInspector::textForKey(TextKey key) {
    const WaveDocumentMetadata metadata = m_document->metadata(reference());
    switch (key) {
    case TextKey::title:
        return nonEmpty(metadata.title);
    case TextKey::artist:
        return nonEmpty(metadata.artist);
    case TextKey::album:
        return nonEmpty(metadata.album);
    case TextKey::composer:
        return nonEmpty(metadata.composer);
    case TextKey::copyright:
        return nonEmpty(metadata.copyright);
    case TextKey::comments:
        return nonEmpty(metadata.comments);
    case TextKey::tempo:
        return nonEmpty(metadata.tempo);
    case TextKey::track:
        return nonEmpty(metadata.trackNumber);
    case TextKey::year:
        return nonEmpty(metadata.year);
    case TextKey::genre:
        return nonEmpty(metadata.genre);
    }
    return {};
}

Optional<std::string> RIXFileInspector::maxTrackNumber() {
    return nonEmpty(m_document->metadata(reference()).trackNumberMax);
}

Optional<double> RIXFileInspector::durationInSeconds() {
    return m_document->lengthInSeconds(reference());
}

Optional<Int64> RIXFileInspector::lengthInFrames() {
    return m_document->lengthInFrames(reference());
}

Optional<Int64> RIXFileInspector::lengthInFramesUsingAudioFormat(AudioFormat format) {
    return framesAtRate(m_document->lengthInFrames(reference()), clipFormat().sampleRate, format.sampleRate);
}

Optional<AudioFormat> RIXFileInspector::audioFormat() {
    const AudioFormat format = clipFormat();
    return AudioFormat{format.sampleRate, format.channelCount, 4};
}

status Norvan2FileInspector::inspectFile(Path path) {
    m_inspectedPath = path.string();
    if (!m_inspector.inspectFile(m_inspectedPath)) return PXO_ERROR(1, "Can not inspect: " + m_inspectedPath);
    return true;
}

Optional<double> Norvan2FileInspector::durationInSeconds() {
    double seconds = 0;
    return m_inspector.getDurationInSeconds(seconds) ? seconds : 0.0;
}

Optional<Int64> Norvan2FileInspector::lengthInFrames() {
    Int64 frames = 0;
    return m_inspector.getLengthInFrames(frames) ? frames : Int64{0};
}

Optional<Int64> Norvan2FileInspector::lengthInFramesUsingAudioFormat(AudioFormat format) {
    Int64 frames = 0;
    return m_inspector.getLengthInFramesUsingAudioFormat(format, frames) ? frames : Int64{0};
}

Optional<AudioFormat> Norvan2FileInspector::audioFormat() {
    AudioFormat format;
    if (!m_inspector.getAudioFormat(format)) return {};
    return format;
}

} // namespace vesk
