// A project driven headlessly as the editor window drives it, with the hand-pumped main queue.
#include "ProjectFixture.h"

#include "morva/project/ZBPasteBoardManager.h"
#include "testsupport/Staircase.h"

#include "platform/audio/VirtualBackend.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/HardwareDeviceFactory.h"
#include "vesk/foundation/Config.h"
#include "vesk/support/SelectionManager.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>

namespace morva::test {
namespace {

using vesk::Range;
using vesk::Selection;
using Doc = vesk::WaveDocument;

class ProjectEndToEnd : public ProjectTest {};

// 441000 frames at 44.1 kHz are the ten seconds. The initial revision is empty, so selecting all
// gives exactly the frames added here.
TEST_F(ProjectEndToEnd, TenSecondsOfStereoWithThreeMarkers) {
    const auto audio =
        revisionWithAudio(m_initial, 441000, false, {{1, 100, 0, "a"}, {2, 500, 0, "b"}, {3, 800, 0, "c"}});
    bind(audio);
    EXPECT_EQ(m_listener->events(), (Strings{"switch(" + std::to_string(audio.value) + ",-1)"}));

    m_listener->clear();
    m_project->selectAll();
    pumpMainQueue();
    // One selectAll() is heard as two selection events. The exact list is compared, so a change in
    // how often it notifies shows up here.
    EXPECT_EQ(m_listener->events(), (Strings{"selections", "selections"}));
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(0, 441000)}}));
    writableSelectionManager(*m_project)->saveCurrentSelectionsForRevisionID(audio);

    m_project->setVisibleRange(Range(0, 1000));
    // Frame 300 lies between the markers at 100 and 500, so the selection starts at 100 and is 400
    // long.
    m_project->selectVisibleRangeBetweenMarkers(300);
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(100, 400)}}));

    // The cursor is put exactly on marker "b". The next marker must lie beyond the cursor, so the
    // answer is 800 and not 500 again. The pump before the clear keeps this first move out of the
    // events compared below.
    m_project->moveCursorToPosition(500);
    pumpMainQueue();
    m_listener->clear();
    m_project->moveCursorToNextMarker();
    pumpMainQueue();
    EXPECT_EQ(m_project->cursorPosition(), 800);
    EXPECT_EQ(m_listener->events(), (Strings{"cursor"}));

    // A playback run as the document reports it.
    m_listener->clear();
    m_document->dispatchEvent(Doc::EventTypeVoid::DidBeginPlayback);
    for (Int64 position : {1000, 2000, 441000}) {
        // The listener reads the position from the document when the callback arrives, so the
        // cursor is set before the event is sent, and each round is pumped before the next
        // position replaces it.
        ASSERT_TRUE(m_document->setCursorPositionInFrames(audio, position));
        m_document->dispatchEvent(Doc::EventTypeInt64::DidChangePlaybackPosition, position);
        pumpMainQueue();
    }
    m_document->dispatchEvent(Doc::EventTypeVoid::DidEndPlayback);
    pumpMainQueue();
    const auto events = m_listener->events();
    ASSERT_FALSE(events.empty());
    // The ends of the run and the order of the positions are checked, while the number of position
    // events in between is left open.
    EXPECT_EQ(events.front(), "beginPlayback");
    EXPECT_EQ(events.back(), "finishPlayback");
    EXPECT_TRUE(std::is_sorted(m_listener->playbackPositions.begin(), m_listener->playbackPositions.end()));
    EXPECT_LE(m_listener->playbackPositions.back(), 441000);

    // Older revision and back: each brings its own selections.
    m_project->selectRange(Range(7, 3));
    const auto older = m_initial;
    writableSelectionManager(*m_project)->saveCurrentSelectionsForRevisionID(audio);
    m_project->setActiveRevisionID(older);
    // The older revision gets a selection of its own, so that (7,3) can return only by being
    // restored for the newer one.
    m_project->selectRange(Range(0, 0));
    writableSelectionManager(*m_project)->saveCurrentSelectionsForRevisionID(older);
    m_project->setActiveRevisionID(audio);
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(7, 3)}}));

    m_project->deinit();
    // The switches above left deliveries in the queue. They are run off and cleared first, so the
    // empty list at the end speaks for the two calls after deinit() alone.
    pumpMainQueue();
    m_listener->clear();
    m_project->selectAll();
    m_project->setActiveRevisionID(older);
    pumpMainQueue();
    EXPECT_TRUE(m_listener->events().empty());
}

// A 2 s 44.1 kHz stereo float WAVE of two ramps, tagged with a title and an artist.
vesk::SampleChunk writeToneFile(const vesk::Path& path) {
    // The left channel rises from 0 to just under 1 and the right falls from 0 to just above -0.5,
    // so swapped channels or a shifted start would show. The samples are stored as floats and can
    // be compared exactly after the import.
    vesk::SampleChunk tone(2);
    for (Int64 i = 0; i < 88200; ++i) {
        tone[0].push_back(static_cast<float>(i) / 88200.0f);
        tone[1].push_back(-static_cast<float>(i) / 176400.0f);
    }
    writeFloatWave(path, tone, "Tone", "Test Artist");
    return tone;
}

// The last argument is a length, not an end: slice(x, 88200, 22050) covers frames 88200 to 110249.
// The span must lie within the samples, since nothing here checks it.
std::vector<float> slice(const std::vector<float>& samples, Int64 begin, Int64 length) {
    return {samples.begin() + begin, samples.begin() + begin + length};
}

// Import, the edits, markers, metadata and crop, then the whole history walked back and forth,
// saved, and read again from the bundle by a second document.
TEST_F(ProjectEndToEnd, ImportEditUndoRedoAndReopenTheBundle) {
    const vesk::Path tonePath(m_tempDir / "tone.wav");
    const auto tone = writeToneFile(tonePath);
    ASSERT_EQ(tone.size(), 2u);
    const auto ramp = revisionWithAudio(m_initial, 44100);
    bind(ramp);
    m_listener->clear();

    m_project->moveCursorToPosition(22050);
    // With true the file replaces what follows the cursor: 22050 frames are kept and 88200
    // written, which makes 110250. Inserting would have given 44100 + 88200 = 132300.
    m_project->importFile(tonePath, true);
    // The import is a long command, so the new revision's id is read only after it is done.
    pumpUntilIdle();
    const RevisionID imported = m_project->activeRevisionID();
    ASSERT_NE(imported, ramp);
    EXPECT_EQ(m_document->undoLabel(imported), "Import: 'tone.wav'");
    EXPECT_EQ(m_document->lengthInFrames(imported), 110250);
    auto audio = samples(imported);
    for (size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(slice(audio[c], 22050, 88200), tone[c]);
        // The last frame before the cursor still holds the staircase, so the import did not start
        // a frame early.
        EXPECT_EQ(audio[c][22049], testsupport::stair(22049, static_cast<Int64>(c)));
    }
    EXPECT_EQ(m_project->metadata().title, "Tone");
    EXPECT_EQ(m_project->metadata().artist, "Test Artist");
    EXPECT_EQ(m_listener->count("beginImport(" + tonePath.string() + ")"), 1);
    EXPECT_EQ(m_listener->count("finishImport"), 1);

    m_project->selectRange(Range(0, 22050));
    m_project->cut();
    // A cut is finished when it returns, so its revision is read without waiting. 110250 - 22050
    // leaves 88200 frames.
    const RevisionID cut = m_project->activeRevisionID();
    EXPECT_EQ(m_document->lengthInFrames(cut), 88200);
    // The clipboard names the revision before the cut, as the one after it no longer holds those
    // frames.
    const auto& clipboard = *ZBPasteBoardManager::defaultManager().copyInfo();
    EXPECT_EQ(clipboard.m_sourceRevisionID, imported);
    EXPECT_EQ(clipboard.m_sourceRange, Range(0, 22050));

    m_project->moveCursorToDocumentEnd();
    // Pasting at the end adds the 22050 frames from frame 88200 on, back to 110250 in all, and
    // selects what was pasted.
    m_project->paste();
    pumpUntilIdle();
    const RevisionID pasted = m_project->activeRevisionID();
    EXPECT_EQ(m_document->lengthInFrames(pasted), 110250);
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(88200, 22050)}}));
    audio = samples(pasted);
    const auto cutAudio = samples(imported);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_EQ(slice(audio[c], 88200, 22050), slice(cutAudio[c], 0, 22050));

    m_project->moveCursorToDocumentBeginning();
    // The same 22050 frames now replace the first ones, so the length stays 110250, where an
    // insert would have made it 132300.
    m_project->pasteOverwrite();
    pumpUntilIdle();
    const RevisionID overwritten = m_project->activeRevisionID();
    EXPECT_EQ(m_document->lengthInFrames(overwritten), 110250);
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(0, 22050)}}));

    m_project->moveCursorToDocumentBeginning();
    // The overwrite left the clipboard's audio at frame 0, and mixing it in there once more
    // doubles it: each frame checked must be the cut sample added to itself.
    m_project->pasteMix();
    pumpUntilIdle();
    const RevisionID mixed = m_project->activeRevisionID();
    audio = samples(mixed);
    for (size_t c = 0; c < 2; ++c)
        for (Int64 i : {1, 22049}) {
            const float sum = cutAudio[c][i] + cutAudio[c][i];
            EXPECT_EQ(audio[c][i], sum); // far beyond full scale, stored as it is
            EXPECT_GT(std::fabs(sum), 1.0f);
        }

    // The selections are given in reverse order, yet the marker at 1000 becomes number 1. Markers
    // are numbered by location, one for each selection, and take over its length.
    m_project->setSelections({{Range(30000, 100)}, {Range(1000, 50)}});
    m_project->dropMarker();
    const RevisionID marked = m_project->activeRevisionID();
    const auto markers = m_project->allMarkers();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0], (vesk::Marker{1, 1000, 50, "Marker #1"}));
    EXPECT_EQ(markers[1], (vesk::Marker{2, 30000, 100, "Marker #2"}));

    // The edit starts from the current metadata and changes one field, so the imported title and
    // artist are not lost with the update.
    vesk::WaveDocumentMetadata metadata = m_project->metadata();
    metadata.album = "Album";
    m_project->updateMetadata(metadata);
    const RevisionID tagged = m_project->activeRevisionID();

    // The crop keeps frames 1000 to 40999. Both markers, at 1000 and at 30000 to 30099, lie inside
    // and therefore survive.
    m_project->selectRange(Range(1000, 40000));
    m_project->crop();
    const RevisionID cropped = m_project->activeRevisionID();
    EXPECT_EQ(m_document->lengthInFrames(cropped), 40000);
    EXPECT_EQ(m_project->allMarkers().size(), 2u);
    pumpMainQueue();

    // Back to the import and forward to the crop: each switch brings the selections stored for
    // that revision; the marker and metadata commands store none, so there the selections stay.
    using Snapshot = std::optional<std::vector<Selection>>;
    // No value and an empty list mean different things below: nullopt expects the selections to
    // stay as they were, while an empty list, as for the cut, expects them to be cleared.
    const auto stored = [](std::vector<Selection> selections) { return Snapshot(std::move(selections)); };
    const std::vector<std::pair<RevisionID, Snapshot>> history{
        {ramp, std::nullopt},
        {imported, stored({{Range(0, 22050)}})},
        {cut, stored({})},
        {pasted, stored({{Range(88200, 22050)}})},
        {overwritten, stored({{Range(0, 22050)}})},
        {mixed, stored({{Range(0, 22050)}})},
        {marked, std::nullopt},
        {tagged, stored({{Range(1000, 40000)}})},
        {cropped, stored({{Range(0, 40000)}})},
    };
    // The selections are noted before each step, because a revision with none stored must show
    // what its neighbour left. Undoing from tagged to marked keeps (1000,40000), while redoing
    // from mixed to marked keeps (0,22050).
    const auto walk = [&](auto begin, auto end, const std::function<void()>& step) {
        for (auto at = begin; at != end; ++at) {
            const auto before = m_project->allSelections();
            step();
            EXPECT_EQ(m_project->activeRevisionID(), at->first);
            EXPECT_EQ(m_project->allSelections(), at->second.value_or(before)) << at->first.value;
        }
    };
    // The walk starts one short of the crop, where the project already stands, and ends at the
    // import, leaving out the first revision: seven undos.
    walk(history.rbegin() + 1, history.rend() - 1, [&] { m_project->undo(); });
    // Now standing on the import, the first redo leads to the cut, the third entry. Seven redos
    // end at the crop again.
    walk(history.begin() + 2, history.end(), [&] { m_project->redo(); });

    // A second import, saved afterwards.
    m_project->moveCursorToDocumentEnd();
    m_listener->clear();
    // The cursor is at the end of the cropped 40000 frames, so 88200 more give the 128200 checked
    // below.
    m_project->importFile(tonePath, false);
    pumpUntilIdle();
    const RevisionID saved = m_project->activeRevisionID();
    // A true result does not mean the bundle is written yet. The wait that follows lets the save
    // finish before its events and the document's state are checked.
    ASSERT_TRUE(m_project->saveBundle(saved));
    pumpUntilIdle();
    EXPECT_EQ(m_document->lengthInFrames(saved), 128200);
    EXPECT_EQ(m_project->metadata().album, "Album");
    EXPECT_EQ(m_listener->count("finishSave"), 1);
    EXPECT_EQ(m_listener->count("error(0)"), 0);
    EXPECT_FALSE(m_document->changedSinceSave());

    auto reopened = std::make_shared<vesk::WaveDocument>();
    // The first document still has the bundle open, so the second one reads it without write
    // access. It must come up on the revision just saved, under the same id.
    auto initial = reopened->initWithDataAtPath(m_document->path(), false, Doc::BundleAccess::ReadOnly);
    ASSERT_TRUE(initial) << initial.error().description;
    EXPECT_EQ(initial.value(), saved);
    const auto labels = [](const std::vector<vesk::WaveDocumentRevision>& chain) {
        Strings out;
        for (const auto& revision : chain)
            out.push_back(revision.label);
        return out;
    };
    EXPECT_EQ(labels(reopened->documentRevisionsInUndoChain(saved)),
              labels(m_document->documentRevisionsInUndoChain(saved)));
    // The chain runs from oldest to newest, so its last label is the second import's.
    EXPECT_EQ(labels(m_document->documentRevisionsInUndoChain(saved)).back(), "Import: 'tone.wav'");
    vesk::SampleChunk again;
    (void)reopened->readSamples(saved, Range(0, 128200), again);
    EXPECT_EQ(again, samples(saved));
}

// A real run: the document's device transport plays on a free-running virtual card, and the
// project relays it on the main thread.
TEST_F(ProjectEndToEnd, APlaybackRunOnAVirtualCardArrivesAsBeginRisingPositionsAndFinish) {
    // The backend and its card come first, then the factory, and only then is the device id looked
    // up by name, since the lookup has to find the card.
    auto backend = std::make_shared<audio::VirtualBackend>();
    backend->setDevices({audio::VirtualBackend::simpleDevice("speakers", 0, 2, 48000)});
    audio::setBackend(backend);
    vesk::devices::setDeviceFactory(std::make_shared<vesk::devices::HardwareDeviceFactory>());
    vesk::cfg::g_syscfg.outputAudioDeviceID =
        vesk::devices::outputDeviceInfoForDeviceUID("speakers").deviceID;
    m_document->setTransport(nullptr); // the device transport
    backend->startFreeRunning();

    // A quarter of a second at 44.1 kHz, which keeps a run in real time short.
    constexpr Int64 kFrames = 11025;
    const auto audio = revisionWithAudio(m_initial, kFrames);
    bind(audio);
    m_listener->clear();
    const auto played = m_document->playRange(audio, Range(0, kFrames), 0);
    EXPECT_TRUE(played) << played.error().description;
    // The run reaches the listener through the main queue, so this thread has to keep pumping
    // while it waits. Sleeping instead would hold back the very event it waits for.
    EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("finishPlayback") == 1; }));
    const auto events = m_listener->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "beginPlayback");
    EXPECT_EQ(events.back(), "finishPlayback");
    EXPECT_TRUE(std::is_sorted(m_listener->playbackPositions.begin(), m_listener->playbackPositions.end()));
    ASSERT_FALSE(m_listener->playbackPositions.empty());
    EXPECT_LE(m_listener->playbackPositions.back(), kFrames);
    EXPECT_TRUE(m_listener->allOnMainThread());

    // The card is stopped before the queue is emptied and the backend taken away, so no playback
    // is running on it by then. These settings are global and would otherwise carry over into the
    // next test.
    backend->stopFreeRunning();
    pumpMainQueue();
    vesk::devices::setDeviceFactory(nullptr);
    audio::setBackend(nullptr);
    vesk::cfg::g_syscfg.outputAudioDeviceID = 0;
}

// Run under ThreadSanitizer: a worker reads while the main thread switches, registers and relays.
TEST_F(ProjectEndToEnd, AWorkerReadsWhileTheMainThreadSwitches) {
    const auto a = revisionWithAudio(m_initial, 1000);
    const auto b = revisionWithAudio(a, 1000);
    bind(a);
    std::atomic<bool> stop{false};
    std::atomic<Int64> reads{0};
    std::thread worker([&] {
        while (!stop) {
            const auto revision = m_project->activeRevisionID();
            // The worker may see either revision at any moment, but no other value.
            EXPECT_TRUE(revision == a || revision == b);
            (void)m_project->selectionManager()->allSelections(1000);
            (void)m_project->visibleRange();
            ++reads;
        }
    });
    // Without this wait the loop below could be over before the worker has read anything, and the
    // two threads would not overlap.
    while (reads == 0)
        std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
        // The project starts on a and round 0 goes to b, so each round is a real switch and not a
        // repeat that the project ignores.
        m_project->setActiveRevisionID(i % 2 ? a : b);
        m_project->selectRange(Range(i, 1));
        // Registering and unregistering in each round makes the listener list change while the
        // worker reads.
        auto extra = newListener();
        m_document->dispatchEvent(Doc::EventTypeInt64::DidChangePlaybackPosition, i);
        pumpMainQueue();
        m_project->unregisterListener(extra);
    }
    // The flag must be set before the join, because the worker loops until it sees it.
    stop = true;
    worker.join();
    EXPECT_GT(reads.load(), 0);
    // One position event is sent per round, so at least 200 must arrive. More are accepted.
    EXPECT_GE(m_listener->count("playbackPosition"), 200);
}

} // namespace
} // namespace morva::test
