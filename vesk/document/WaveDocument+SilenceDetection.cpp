// Silence detection over a finished revision, reported like an effect run.
#include "vesk/document/DocumentSilenceDetector.h"
#include "vesk/document/WaveDocument.h"

#include "vesk/storage/AudioClip.h"

namespace vesk {

namespace {

class RevisionSource final : public SilenceDetector::Source {
public:
    RevisionSource(std::shared_ptr<const WaveDocument> document, WaveDocumentRevisionID revision)
        : m_document(std::move(document)), m_revision(revision) {}

    // The rate and channel count of the audio as stored, which readSamples delivers.
    AudioFormat audioFormat() override {
        return m_document->audioClip()->audioFormat(
            m_document->audioClipRevisionIDByDocumentRevisionID(m_revision));
    }
    Int64 lengthInFrames() override { return m_document->lengthInFrames(m_revision); }
    Int64 readSamples(Int64 offset, Int64 length, SampleChunk& chunk) override {
        return m_document->readSamples(m_revision, Range(offset, length), chunk);
    }

private:
    std::shared_ptr<const WaveDocument> m_document;
    WaveDocumentRevisionID m_revision;
};

} // namespace

Result<std::vector<Range>> DocumentSilenceDetector::detect(std::weak_ptr<const WaveDocument> document,
                                                           WaveDocumentRevisionID revision, double threshold,
                                                           double minimumSeconds,
                                                           const std::function<void(float)>& progress) {
    auto strong = document.lock();
    if (!strong) return PXO_ERROR(kDocumentExpired, "Document Pointer Expired!");
    RevisionSource source(std::move(strong), revision);
    return detect(source, threshold, minimumSeconds, progress);
}

// The panel may ask for the empty revision a sound file's window starts with, which the history
// drops once the file has come in: that revision is answered gone, before or during the run.
Result<std::vector<Range>> WaveDocument::detectSilence(WaveDocumentRevisionID revision, double threshold,
                                                       double minimumSeconds) const {
    const auto readonly = readUnlessGone(revision, [&] { return documentRevisionByID(revision).readonly; });
    if (!readonly) return goneRevisionError(revision);
    if (!*readonly)
        return postError(PXO_ERROR(55, "Silence Detection can only be performed on a readonly revision!"));

    dispatchEvent(EventTypeString::DidBeginApplyingEffect, std::string("Silence Detection"));
    DocumentSilenceDetector detector;
    auto ranges = readUnlessGone(revision, [&] {
        return detector.detect(weak_from_this(), revision, threshold, minimumSeconds, [this](float progress) {
            dispatchEvent(EventTypeFloat32::DidUpdateEffectProgress, progress);
        });
    });
    dispatchEvent(EventTypeOptDocRevID::DidFinishApplyingEffect,
                  pxo::optional<WaveDocumentRevisionID>(revision));
    if (!ranges) return goneRevisionError(revision);
    if (*ranges) return std::move(*ranges);
    return postError(ranges->error());
}

} // namespace vesk
