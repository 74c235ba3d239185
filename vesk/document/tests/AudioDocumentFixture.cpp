/*
 * Builds documents whose revisions hold exactly the samples a test chose, and reads samples, file
 * sizes and events back for comparison. SetUp installs a handler that also notes a paste's finish,
 * and pumpedEvents pumps before it takes that handler's record. The static finishedRevision opens
 * a session, writes through the clip while the session is open and then finishes it; the member
 * overload does this on the fixture's own document and clears the traces it left.
 */
#include "AudioDocumentFixture.h"

#include <cmath>
#include <filesystem>
#include <numbers>

namespace vesk::test {

void PasteRecordingHandler::documentDidFinishPaste(std::weak_ptr<WaveDocument>,
                                                   pxo::optional<WaveDocumentRevisionID> revision) {
    // Success and failure share one text form: revision 3 gives "finishPaste(3)", error code 44
    // gives "finishPaste(error 44)".
    record("finishPaste(" +
           (revision ? std::to_string(revision.value().value)
                     : "error " + std::to_string(revision.error().code)) +
           ")");
}

void AudioDocumentTest::SetUp() {
    DocumentTest::SetUp();
    // The fixture keeps its own reference because pumpedEvents takes the recorded events from it.
    m_pasteHandler = std::make_shared<PasteRecordingHandler>();
    m_document->setEventHandler(m_pasteHandler);
}

OtherDocument AudioDocumentTest::makeDocument(const std::string& name, const AudioFormat& format) {
    OtherDocument other;
    other.clip = std::make_shared<AudioClip>();
    EXPECT_TRUE(other.clip->createAtPath(Path(m_directory).pathByAppendingPathComponent(name), format));
    // The history starts as one read-only revision, so content has to come through a session
    // opened on it.
    WaveDocumentRevision first;
    first.UID = 0;
    first.readonly = true;
    first.state.audioClipRevisionID = 0;
    first.state.playbackFormat = format;
    other.document = std::make_shared<WaveDocument>();
    other.document->adoptClipAndHistory(other.clip, {first}, 0);
    return other;
}

WaveDocumentRevisionID AudioDocumentTest::finishedRevision(WaveDocument& document, AudioClip& clip,
                                                           WaveDocumentRevisionID stem,
                                                           const SampleChunk& samples,
                                                           const AudioFormat& format) {
    auto opened = document.beginEditingSession(stem, "Write", true, "test");
    EXPECT_TRUE(opened);
    const auto id = opened.value();
    // The clip numbers its revisions separately from the document, so the id is looked up before
    // the clip is touched.
    const auto clipRevision = document.audioClipRevisionIDByDocumentRevisionID(id);
    clip.setAudioFormat(clipRevision, format);
    // A session starts with its stem's audio. On a stem of 1000 frames all 1000 go first, so the
    // new samples replace them instead of pushing them back; an empty chunk leaves the revision
    // empty.
    const Int64 old = clip.lengthInFrames(clipRevision);
    if (old > 0) (void)clip.deleteSamples(clipRevision, 0, old);
    if (!samples.empty() && !samples[0].empty()) {
        auto written = clip.writeSamples(clipRevision, 0, samples);
        EXPECT_TRUE(written);
    }
    EXPECT_TRUE(document.finishEditingSession(id, ""));
    return id;
}

WaveDocumentRevisionID AudioDocumentTest::finishedRevision(const SampleChunk& samples,
                                                           const AudioFormat& format) {
    const auto id = finishedRevision(*m_document, *m_clip, 0, samples, format);
    // Set-up events and transport calls are thrown away, so a test sees just what it causes
    // itself.
    pumpedEvents();
    m_transport->m_calls.clear();
    return id;
}

WaveDocumentRevisionID AudioDocumentTest::session(WaveDocumentRevisionID stem) {
    auto opened = m_document->beginEditingSession(stem, "Edit", true, "test");
    EXPECT_TRUE(opened);
    pumpedEvents();
    return opened.value();
}

SampleChunk allSamples(const WaveDocument& document, WaveDocumentRevisionID revision) {
    SampleChunk out;
    (void)document.readSamples(revision, Range(0, document.lengthInFrames(revision)), out);
    return out;
}

std::vector<Int64> sampleFileSizesOf(AudioClip& clip) {
    // Samples still in buffers would be missing from the sizes, hence the flush first.
    clip.flushBuffersToDisk();
    std::vector<Int64> sizes;
    for (int slot = 0; slot < kAudioClipChannelSlots; ++slot) {
        const auto file = clip.buffer(slot).path().pathByAppendingPathComponent(kSamplesFilename).m_value;
        std::error_code error;
        // The error_code overload does not throw for a missing file, so the list keeps one entry
        // per slot, in slot order.
        const auto size = std::filesystem::file_size(file, error);
        sizes.push_back(error ? -1 : static_cast<Int64>(size));
    }
    return sizes;
}

std::vector<std::string> AudioDocumentTest::pumpedEvents() {
    pump();
    return m_pasteHandler->take();
}

// Frame i lies at i / rate seconds: 100 Hz at a rate of 400 gives 0, amplitude, about 0,
// -amplitude, and so on.
SampleChunk sine(size_t channels, Int64 frames, double frequency, double rate, float amplitude) {
    SampleChunk chunk(channels);
    for (size_t c = 0; c < channels; ++c)
        for (Int64 i = 0; i < frames; ++i)
            chunk[c].push_back(amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency *
                                                                       static_cast<double>(i) / rate)));
    return chunk;
}

SampleChunk constant(size_t channels, Int64 frames, float value) {
    return SampleChunk(channels, std::vector<float>(static_cast<size_t>(frames), value));
}

} // namespace vesk::test
