// Documents filled with chosen samples, for the rendering, copy and paste tests: a second
// document beside the fixture's own, and a handler that also records the paste's finish.
#pragma once

#include "DocumentFixture.h"
#include "testsupport/ToneMeasure.h"

#include <string>
#include <vector>

namespace vesk::test {

class PasteRecordingHandler : public RecordingHandler {
public:
    void documentDidFinishPaste(std::weak_ptr<WaveDocument>,
                                pxo::optional<WaveDocumentRevisionID> revision) override;
};

// Every frame of the revision.
SampleChunk allSamples(const WaveDocument& document, WaveDocumentRevisionID revision);
// Sizes of every slot's sample file of the clip (-1 for a missing file), after a flush.
std::vector<Int64> sampleFileSizesOf(AudioClip& clip);

// A document with its own clip in a folder of the fixture's directory; revision 0 is empty.
struct OtherDocument {
    std::shared_ptr<AudioClip> clip;
    std::shared_ptr<WaveDocument> document;
};

class AudioDocumentTest : public DocumentTest {
protected:
    void SetUp() override;

    OtherDocument makeDocument(const std::string& name, const AudioFormat& format);
    // A finished revision of `document` on `stem` holding exactly `samples` in `format`.
    static WaveDocumentRevisionID finishedRevision(WaveDocument& document, AudioClip& clip,
                                                   WaveDocumentRevisionID stem, const SampleChunk& samples,
                                                   const AudioFormat& format);
    WaveDocumentRevisionID finishedRevision(const SampleChunk& samples,
                                            const AudioFormat& format = formats::k44Khz32BitStereo);
    // An editing session on `stem` with a new clip revision.
    WaveDocumentRevisionID session(WaveDocumentRevisionID stem);
    // Sizes of every slot's sample file in the fixture's document bundle.
    std::vector<Int64> sampleFileSizes() const { return sampleFileSizesOf(*m_clip); }
    std::vector<std::string> pumpedEvents();

    std::shared_ptr<PasteRecordingHandler> m_pasteHandler;
};

// A sine of `frequency` Hz at `rate`, the same on every channel.
SampleChunk sine(size_t channels, Int64 frames, double frequency, double rate, float amplitude = 0.5f);
SampleChunk constant(size_t channels, Int64 frames, float value);
using testsupport::rms;

} // namespace vesk::test
