// The waveform controller following its project: visible range, paging with playback, the
// recording throttle, revision switches and the answers to the view.
#include "morva/waveform/tests/WaveControllerFixture.h"

#include "morva/project/TemporaryBundle.h"
#include "platform/dispatch/Dispatch.h"
#include "vesk/support/SelectionManager.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace wavetest {
namespace {

using vesk::Range;
using vesk::TransportState;

using WaveController = WaveControllerTest;

// Covers the limits on an asked range and the two ways it gets drawn: with an idle transport
// changeDisplayRange schedules the view's refresh itself, while during playback it leaves a
// request for the next tick.
TEST_F(WaveController, ChangeDisplayRangeKeepsTheRangeInsideTheDocumentAndDrawsItAtOnceWhileIdle) {
    bindController(revisionWithAudio(m_initial, 1000));
    m_controller->tick(); // the opening's own refresh
    morva::test::pumpMainQueue();
    struct Case {
        Range asked;
        Range shown;
        bool wholeDocument;
    };
    // The document has 1000 frames. A range that sticks out at one end keeps its length and is
    // shifted: 950 + 100 would end at 1050, so it begins at 900 instead. A length of 5000 cannot
    // fit, so the whole document is shown, and that also sets the flag for restoring the whole
    // document after a recording.
    for (const auto& c : std::vector<Case>{{Range(-50, 100), Range(0, 100), false},
                                           {Range(950, 100), Range(900, 100), false},
                                           {Range(10, 5000), Range(0, 1000), true}}) {
        SCOPED_TRACE(::testing::Message() << c.asked.m_begin << "+" << c.asked.m_length);
        m_controller->changeDisplayRange(c.asked);
        EXPECT_EQ(m_project->visibleRange(), c.shown);
        EXPECT_EQ(m_view->representedRange(), c.shown);
        EXPECT_EQ(m_controller->restoresWholeDocumentAfterRecording(), c.wholeDocument);
        EXPECT_TRUE(m_view->hasPendingRefresh()) << "drawn at once while idle";
        morva::test::pumpMainQueue();
        EXPECT_FALSE(m_controller->isRefreshRequested()) << "the project's notice asks for no second one";
    }
    m_transport->m_state = TransportState::Playing;
    m_controller->changeDisplayRange(Range(0, 200));
    EXPECT_TRUE(m_controller->isRefreshRequested()) << "the tick draws it while the view follows playback";
    m_transport->m_state = TransportState::Idle;
}

// Each case puts the cursor outside the visible range and lets a single tick during playback fetch
// it. The page keeps its length and only its begin changes.
TEST_F(WaveController, PlaybackPagesTheViewAlongWithTheCursor) {
    const auto audio = revisionWithAudio(m_initial, 1000000);
    bindController(audio);
    finishGenerations();
    struct Case {
        Range visible;
        Int64 cursor;
        Range shown;
    };
    // Past the right edge the new page begins at the cursor: 441001 lies beyond 441000, so the
    // page starts there. In the second case a page from 882001 would end at 1323001, beyond the
    // 1000000 frames, so it begins at 1000000 - 441000 = 559000. A cursor before the range gets a
    // page that ends at it: 200000 - 100000 = 100000.
    for (const auto& c : std::vector<Case>{{Range(0, 441000), 441001, Range(441001, 441000)},
                                           {Range(441000, 441000), 882001, Range(559000, 441000)},
                                           {Range(500000, 100000), 200000, Range(100000, 100000)}}) {
        SCOPED_TRACE(::testing::Message() << "cursor " << c.cursor);
        // The starting range is set and ticked while idle, so that what is checked below comes
        // from the playback tick and not from a leftover request.
        m_transport->m_state = TransportState::Idle;
        m_controller->changeDisplayRange(c.visible);
        m_controller->tick();
        ASSERT_TRUE(m_document->setCursorPositionInFrames(audio, c.cursor));
        m_transport->m_state = TransportState::Playing;
        m_controller->tick();
        EXPECT_EQ(m_project->visibleRange(), c.shown);
        EXPECT_EQ(m_view->representedRange(), c.shown);
        EXPECT_EQ(m_view->cursorPosition(), c.cursor);
        EXPECT_FALSE(m_controller->isRefreshRequested());
        morva::test::pumpMainQueue(); // the project's notice of the new page
        EXPECT_FALSE(m_controller->isRefreshRequested()) << "a page is drawn once, not on every tick";
    }
}

// 44.1 kHz: a fifteenth of a second is 2,940 frames, more than two points of 100,000 frames over
// 800 points (250); a view not laid out yet has no points and must still throttle by time.
TEST_F(WaveController, RecordingFollowsTheCursorOnlyOncePerThreshold) {
    const auto audio = revisionWithAudio(m_initial, 1000000);
    // The second pass uses a view of no width, where a threshold counted in points alone would be
    // zero and each tick would move the range.
    for (const double width : {800.0, 0.0}) {
        SCOPED_TRACE(::testing::Message() << "view width " << width);
        bindController(audio, width);
        finishGenerations();
        m_controller->changeDisplayRange(Range(10000, 100000));
        // The range change has scheduled a refresh of its own. It must be finished before
        // recording starts, or the check that no refresh is pending after the first recording tick
        // would see this one.
        m_controller->tick();
        finishGenerations();
        m_transport->m_state = TransportState::Recording;

        // One frame short of the threshold of 44100 / 15 = 2940: the tick passes the cursor on to
        // the view but leaves the range and the drawing alone.
        ASSERT_TRUE(m_document->setCursorPositionInFrames(audio, 2939));
        m_controller->tick();
        EXPECT_EQ(m_view->cursorPosition(), 2939) << "the cursor line moves";
        EXPECT_EQ(m_project->visibleRange(), Range(10000, 100000)) << "the range waits for the throttle";
        EXPECT_FALSE(m_controller->isRefreshRequested());
        EXPECT_FALSE(m_view->hasPendingRefresh());

        // At exactly 2940 the threshold is reached. The cursor lies before the range's begin at
        // 10000, and the range that follows it cannot begin below 0.
        ASSERT_TRUE(m_document->setCursorPositionInFrames(audio, 2940));
        m_controller->tick();
        EXPECT_EQ(m_project->visibleRange(), Range(0, 100000));
        EXPECT_TRUE(m_view->hasPendingRefresh());
        m_transport->m_state = TransportState::Idle;
        finishGenerations();
        // The next width gets a new view and controller from bindController, so the old pair goes
        // first, controller before view as in TearDown.
        m_controller.reset();
        m_view.reset();
        m_project->deinit();
    }
}

// One second is visible and the cursor stands at the end of three seconds (132300 frames). Paging
// as in playback would show one second; here the range grows to the full length instead.
TEST_F(WaveController, AShortRecordingStaysWholeInView) {
    const auto audio = revisionWithAudio(m_initial, 132300);
    bindController(audio);
    finishGenerations();
    m_controller->changeDisplayRange(Range(0, 44100));
    m_controller->tick();
    ASSERT_TRUE(m_document->setCursorPositionInFrames(audio, 132300));
    m_transport->m_state = TransportState::Recording;
    m_controller->tick();
    EXPECT_EQ(m_project->visibleRange(), Range(0, 132300));
    m_transport->m_state = TransportState::Idle;
}

// In the hidden recording mode a tick during recording returns with nothing done: the view's
// cursor stays at 0 although the document's is at 500, and no refresh is scheduled.
TEST_F(WaveController, HiddenRecordingTickDoesNothing) {
    const auto audio = revisionWithAudio(m_initial, 1000);
    bindController(audio);
    finishGenerations();
    m_view->switchMode(ZBWaveDisplayMode::RecordingHidden);
    ASSERT_TRUE(m_document->setCursorPositionInFrames(audio, 500));
    m_controller->changeDisplayRange(Range(0, 100));
    // This ends the pending view refresh but not the controller's request. No tick has run since
    // the opening, so the request still stands and shows whether the recording tick touched it.
    finishGenerations();
    m_transport->m_state = TransportState::Recording;
    m_controller->tick();
    EXPECT_EQ(m_view->cursorPosition(), 0);
    EXPECT_TRUE(m_controller->isRefreshRequested()) << "only a tick clears the request";
    EXPECT_FALSE(m_view->hasPendingRefresh());
    m_transport->m_state = TransportState::Idle;
}

TEST_F(WaveController, ProjectChangesReachTheView) {
    const auto audio = revisionWithAudio(m_initial, 1000);
    bindController(audio);
    finishGenerations();

    // The changes are made on the project, not on the controller, and reach the view through
    // notices that the pump delivers. Range and selections are then set on the view, while the
    // redraw waits as a request for the next tick.
    m_project->selectRange(Range(100, 200));
    m_project->setVisibleRange(Range(50, 500));
    morva::test::pumpMainQueue();
    EXPECT_EQ(m_view->selections(), (std::vector<vesk::Selection>{{Range(100, 200)}}));
    EXPECT_EQ(m_view->representedRange(), Range(50, 500));
    EXPECT_TRUE(m_controller->isRefreshRequested());

    // No pump is needed for the cursor: one tick is enough to bring it to the view.
    m_project->moveCursorToPosition(321);
    m_controller->tick();
    EXPECT_EQ(m_view->cursorPosition(), 321);
}

// Calls the controller's view callbacks directly, as the view would, and reads the results from
// the project, the document and the selection manager.
TEST_F(WaveController, ViewReportsReachTheProject) {
    const auto audio = revisionWithAudio(m_initial, 1000, false, {{1, 100, 0, "a"}, {2, 300, 0, "b"}});
    bindController(audio);
    finishGenerations();
    auto& view = *m_view;

    // The reported range covers all 1000 frames, so it counts as showing the whole document, just
    // as one set through changeDisplayRange does.
    m_controller->waveViewDidChangeDisplayRange(view, Range(0, 1000));
    EXPECT_EQ(m_project->visibleRange(), Range(0, 1000));
    EXPECT_TRUE(m_controller->restoresWholeDocumentAfterRecording());

    m_controller->waveViewDidUpdateSelections(view, {{Range(10, 20)}});
    EXPECT_EQ(m_project->allSelections(), (std::vector<vesk::Selection>{{Range(10, 20)}}));

    m_controller->waveViewDidChangeCursorPosition(view, 700);
    EXPECT_EQ(m_document->cursorPositionInFrames(audio), 700);
    m_transport->m_state = TransportState::Recording;
    m_controller->waveViewDidChangeCursorPosition(view, 50);
    EXPECT_EQ(m_document->cursorPositionInFrames(audio), 700) << "not while recording";
    m_transport->m_state = TransportState::Idle;

    const vesk::Marker first{1, 100, 0, "a"};
    const vesk::Marker second{2, 300, 0, "b"};
    // Without the add flag a marker replaces the selection, so only the second one is left. With
    // the flag it joins, and adding it again neither removes it nor lists it twice.
    m_controller->waveViewDidSelectMarkerAddToExistingSelection(first, false);
    m_controller->waveViewDidSelectMarkerAddToExistingSelection(second, false);
    EXPECT_EQ(m_project->selectionManager()->selectedMarkerIDs(), (std::vector<Int64>{2}));
    m_controller->waveViewDidSelectMarkerAddToExistingSelection(first, true);
    m_controller->waveViewDidSelectMarkerAddToExistingSelection(first, true);
    auto selected = m_project->selectionManager()->selectedMarkerIDs();
    // Sorted because the order of the selected IDs is not part of what is checked.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<Int64>{1, 2})) << "a selected marker stays selected once";

    m_controller->waveViewDidSetChannelMuted(view, 1, true);
    EXPECT_TRUE(m_controller->waveViewIsChannelMuted(view, 1));
    EXPECT_FALSE(m_controller->waveViewIsChannelMuted(view, 0));
    m_controller->waveViewDidSetChannelMuted(view, 1, false);
}

// The document has no frames, so a click at 10 has no position to go to and the cursor stays at 0.
TEST_F(WaveController, EmptyDocumentKeepsItsCursor) {
    bindController(m_initial);
    finishGenerations();
    m_controller->waveViewDidChangeCursorPosition(*m_view, 10);
    EXPECT_EQ(m_document->cursorPositionInFrames(m_initial), 0);
}

TEST_F(WaveController, AveragesAndRawSamplesAreTheDocumentsRendering) {
    const auto audio = revisionWithAudio(m_initial, 5000);
    bindController(audio);
    finishGenerations();
    // The view's width is the number of values asked for. The range from -100 to 5000 is cut to
    // the 5000 existing frames before rendering, so 100 points cover 0 to 5000 and not the part
    // before the start.
    ZBPeakLevel expected;
    ASSERT_TRUE(m_document->renderWaveFormEx(audio, Range(0, 5000), 100,
                                             vesk::WaveDocument::WaveFormModePeaks, expected));
    EXPECT_EQ(
        m_controller->avgDataForWaveViewRangeViewBounds(*m_view, Range(-100, 5100), QRectF(0, 0, 100, 50)),
        expected)
        << "the range is limited to the document";
    // Here 4990 + 50 runs past the end; 10 frames remain for 10 points, one sample each.
    ASSERT_TRUE(m_document->renderWaveFormEx(audio, Range(4990, 10), 10, vesk::WaveDocument::WaveFormModeRaw,
                                             expected));
    EXPECT_EQ(
        m_controller->wireFrameDataForWaveViewRangeViewBounds(*m_view, Range(4990, 50), QRectF(0, 0, 10, 50)),
        expected);
}

// The window closes while one of its peak jobs is held up: a bundle removal asked after the close
// runs only once that job has ended (it holds the document's files until then), and the jobs the
// close stopped wrote no peak file.
TEST_F(WaveController, BundleRemovalsAfterTheCloseWaitForThePeakWork) {
    const auto audio = revisionWithAudio(m_initial, 6 * 44100);
    bindController(audio);
    // Counts as a running peak job until the handle is reset, so the test itself decides when the
    // last job ends.
    auto held = m_controller->peakJobs()->begin();
    m_controller->destroyEverything();
    std::atomic<bool> removalRan{false};
    beforeLaterBundleRemovals([&] { removalRan = true; });
    // Time for a removal that does not wait to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(removalRan.load()) << "a removal ran while peak work still held the document";
    held.reset();
    // Releasing the handle ends the last job, and the removal may then run.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return removalRan.load(); }));
    EXPECT_TRUE(std::filesystem::is_empty(peaksFolder().string()));
}

} // namespace
} // namespace wavetest
