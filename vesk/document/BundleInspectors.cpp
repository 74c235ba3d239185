/*
 * Answers questions about a bundle's length, format and text by forwarding them to an object that
 * inspectFile loads. RIXFileInspector opens a WaveDocument, and its getters go through reference()
 * to ask about one fixed revision. They dereference m_document unchecked, so inspectFile has to
 * come first. Norvan2FileInspector asks m_inspector, whose calls report failure as false, and
 * turns that into an error through refusal().
 */
#include "vesk/document/BundleInspectors.h"

#include "platform/audiofile/ExtAudioFile.h"
#include "vesk/document/WaveDocument.h"
#include "vesk/storage/AudioClip.h"

#include <iterator>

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
    // A new document for each call, so inspecting a second bundle carries nothing over from the
    // first.
    m_document = std::make_shared<WaveDocument>();
    auto opened = m_document->initWithDataAtPath(path, true, WaveDocument::BundleAccess::ReadOnly);
    if (!opened) return opened.error();
    return true;
}

WaveDocumentRevisionID RIXFileInspector::reference() const {
    return m_document->initialDocumentRevisionID();
}

// The clip numbers its revisions separately from the document, so the document revision is mapped
// to a clip revision before asking for the format.
AudioFormat RIXFileInspector::clipFormat() const {
    return m_document->audioClip()->audioFormat(
        m_document->audioClipRevisionIDByDocumentRevisionID(reference()));
}

Optional<std::string> RIXFileInspector::textForKey(TextKey key) {
    using Metadata = WaveDocumentMetadata;
    // In the order of TextKey.
    static constexpr std::string Metadata::*kFields[] = {
        &Metadata::title,     &Metadata::artist,   &Metadata::album, &Metadata::composer,
        &Metadata::copyright, &Metadata::comments, &Metadata::tempo, &Metadata::trackNumber,
        &Metadata::year,      &Metadata::genre,
    };
    // Ties the table's length to the last key: genre at index 9 needs ten fields. It does not
    // notice two fields in the wrong order, which would return the wrong text.
    static_assert(std::size(kFields) == static_cast<size_t>(TextKey::genre) + 1);
    return nonEmpty(m_document->metadata(reference()).*kFields[static_cast<size_t>(key)]);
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

// Only the sample rate of the given format matters: 44100 frames of a 44100 Hz clip become 48000
// at 48000 Hz.
Optional<Int64> RIXFileInspector::lengthInFramesUsingAudioFormat(AudioFormat format) {
    return audiofile::scaleFrames(m_document->lengthInFrames(reference()), clipFormat().sampleRate,
                                  format.sampleRate);
}

Optional<AudioFormat> RIXFileInspector::audioFormat() {
    const AudioFormat format = clipFormat();
    return AudioFormat{format.sampleRate, format.channelCount, 4};
}

// Reads problem() when called, so call it directly after the failed request, before another one
// can replace the text.
pxo::Error Norvan2FileInspector::refusal() const {
    return PXO_ERROR(1, "Can not inspect: " + m_inspectedPath + ": " + m_inspector.problem());
}

status Norvan2FileInspector::inspectFile(Path path) {
    // Stored before the attempt, because refusal() puts this path in its message.
    m_inspectedPath = path.string();
    if (!m_inspector.inspectFile(m_inspectedPath)) return refusal();
    return true;
}

Optional<double> Norvan2FileInspector::durationInSeconds() {
    double seconds = 0;
    if (!m_inspector.getDurationInSeconds(seconds)) return refusal();
    return seconds;
}

Optional<Int64> Norvan2FileInspector::lengthInFrames() {
    Int64 frames = 0;
    if (!m_inspector.getLengthInFrames(frames)) return refusal();
    return frames;
}

Optional<Int64> Norvan2FileInspector::lengthInFramesUsingAudioFormat(AudioFormat format) {
    Int64 frames = 0;
    if (!m_inspector.getLengthInFramesUsingAudioFormat(format, frames)) return refusal();
    return frames;
}

Optional<AudioFormat> Norvan2FileInspector::audioFormat() {
    AudioFormat format;
    if (!m_inspector.getAudioFormat(format)) return refusal();
    return format;
}

} // namespace vesk
