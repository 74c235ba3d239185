// Inspectors that answer the sound-file questions for document bundles: the editor's own bundles
// through a private, read-only document (the revision the bundle was last saved at), and older
// .rix bundles through the older engine's inspector. Neither changes the bundle, also when it
// is open in a window. Made, inspected, asked and dropped on one thread.
#pragma once

#include "vesk/audiofile/AudioFileInspector.h"
#include "vesk/document/WaveDocumentRevision.h"
#include "vesk_v1/v1_RIXFileInspector.h"

#include <memory>

namespace vesk {

class WaveDocument;

class RIXFileInspector final : public AudioFileInspector {
public:
    RIXFileInspector();
    ~RIXFileInspector() override;

    // The document's own error when the bundle does not open (any extension is accepted).
    status inspectFile(Path path) override;
    Optional<std::string> maxTrackNumber() override;
    Optional<double> durationInSeconds() override;
    Optional<Int64> lengthInFrames() override;
    Optional<Int64> lengthInFramesUsingAudioFormat(AudioFormat format) override;
    // The working format: the clip's rate and channels at 4 bytes, not the playback width.
    Optional<AudioFormat> audioFormat() override;

protected:
    // An empty field gives an empty result.
    Optional<std::string> textForKey(TextKey key) override;

private:
    WaveDocumentRevisionID reference() const;
    AudioFormat clipFormat() const;

    std::shared_ptr<WaveDocument> m_document;
};

class Norvan2FileInspector final : public AudioFileInspector {
public:
    // Error 1 when the older engine cannot load the bundle.
    status inspectFile(Path path) override;
    // The older bundles' text is not read: every text getter answers the empty string.
    Optional<std::string> maxTrackNumber() override { return std::string(); }
    // Without an inspected bundle, inspectFile's error: a refused bundle has no length or format.
    Optional<double> durationInSeconds() override;
    Optional<Int64> lengthInFrames() override;
    Optional<Int64> lengthInFramesUsingAudioFormat(AudioFormat format) override;
    Optional<AudioFormat> audioFormat() override;

protected:
    Optional<std::string> textForKey(TextKey) override { return std::string(); }

private:
    pxo::Error refusal() const;

    std::string m_inspectedPath;
    v1_vesk::RIXFileInspector m_inspector;
};

} // namespace vesk
