// A project driven headlessly as the editor window drives it, with the hand-pumped main queue.
#include "ProjectFixture.h"

#include "platform/audio/VirtualBackend.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/HardwareDeviceFactory.h"
#include "vesk/foundation/Config.h"
#include "vesk/support/SelectionManager.h"

#include <atomic>
#include <thread>

namespace morva::test {
namespace {

using vesk::Range;
using vesk::Selection;
using Doc = vesk::WaveDocument;

class ProjectEndToEnd : public ProjectTest {};

TEST_F(ProjectEndToEnd, TenSecondsOfStereoWithThreeMarkers) {
    const auto audio =
        revisionWithAudio(m_initial, 441000, false, {{1, 100, 0, "a"}, {2, 500, 0, "b"}, {3, 800, 0, "c"}});
    bind(audio);
    EXPECT_EQ(m_listener->events(), (Strings{"switch(" + std::to_string(audio.value) + ",-1)"}));

    m_listener->clear();
    m_project->selectAll();
    pumpMainQueue();
    EXPECT_EQ(m_listener->events(), (Strings{"selections", "selections"}));
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(0, 441000)}}));
    m_project->selectionManager()->saveCurrentSelectionsForRevisionID(audio);

    m_project->setVisibleRange(Range(0, 1000));
    m_project->selectVisibleRangeBetweenMarkers(300);
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(100, 400)}}));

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
        ASSERT_TRUE(m_document->setCursorPositionInFrames(audio, position));
        m_document->dispatchEvent(Doc::EventTypeInt64::DidChangePlaybackPosition, position);
        pumpMainQueue();
    }
    m_document->dispatchEvent(Doc::EventTypeVoid::DidEndPlayback);
    pumpMainQueue();
    const auto events = m_listener->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "beginPlayback");
    EXPECT_EQ(events.back(), "finishPlayback");
    EXPECT_TRUE(std::is_sorted(m_listener->playbackPositions.begin(), m_listener->playbackPositions.end()));
    EXPECT_LE(m_listener->playbackPositions.back(), 441000);

    // Older revision and back: each brings its own selections.
    m_project->selectRange(Range(7, 3));
    const auto older = m_initial;
    m_project->selectionManager()->saveCurrentSelectionsForRevisionID(audio);
    m_project->setActiveRevisionID(older);
    m_project->selectRange(Range(0, 0));
    m_project->selectionManager()->saveCurrentSelectionsForRevisionID(older);
    m_project->setActiveRevisionID(audio);
    EXPECT_EQ(m_project->allSelections(), (std::vector<Selection>{{Range(7, 3)}}));

    m_project->deinit();
    pumpMainQueue();
    m_listener->clear();
    m_project->selectAll();
    m_project->setActiveRevisionID(older);
    pumpMainQueue();
    EXPECT_TRUE(m_listener->events().empty());
}

// A real run: the document's device transport plays on a free-running virtual card, and the
// project relays it on the main thread.
TEST_F(ProjectEndToEnd, APlaybackRunOnAVirtualCardArrivesAsBeginRisingPositionsAndFinish) {
    auto backend = std::make_shared<audio::VirtualBackend>();
    backend->setDevices({audio::VirtualBackend::simpleDevice("speakers", 0, 2, 48000)});
    audio::setBackend(backend);
    vesk::devices::setDeviceFactory(std::make_shared<vesk::devices::HardwareDeviceFactory>());
    vesk::cfg::g_syscfg.outputAudioDeviceID =
        vesk::devices::outputDeviceInfoForDeviceUID("speakers").deviceID;
    m_document->setTransport(nullptr); // the device transport
    backend->startFreeRunning();

    constexpr Int64 kFrames = 11025;
    const auto audio = revisionWithAudio(m_initial, kFrames);
    bind(audio);
    m_listener->clear();
    const auto played = m_document->playRange(audio, Range(0, kFrames), 0);
    EXPECT_TRUE(played) << played.error().description;
    EXPECT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("finishPlayback") == 1; },
                                             std::chrono::seconds(10)));
    const auto events = m_listener->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "beginPlayback");
    EXPECT_EQ(events.back(), "finishPlayback");
    EXPECT_TRUE(std::is_sorted(m_listener->playbackPositions.begin(), m_listener->playbackPositions.end()));
    ASSERT_FALSE(m_listener->playbackPositions.empty());
    EXPECT_LE(m_listener->playbackPositions.back(), kFrames);
    EXPECT_TRUE(m_listener->allOnMainThread());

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
            EXPECT_TRUE(revision == a || revision == b);
            (void)m_project->selectionManager()->allSelections(1000);
            (void)m_project->visibleRange();
            ++reads;
        }
    });
    while (reads == 0)
        std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
        m_project->setActiveRevisionID(i % 2 ? a : b);
        m_project->selectRange(Range(i, 1));
        auto extra = newListener();
        m_document->dispatchEvent(Doc::EventTypeInt64::DidChangePlaybackPosition, i);
        pumpMainQueue();
        m_project->unregisterListener(extra);
    }
    stop = true;
    worker.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_GE(m_listener->count("playbackPosition"), 200);
}

} // namespace
} // namespace morva::test
