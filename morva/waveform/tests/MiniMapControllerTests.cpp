// The overview controller on a real project and document beside the waveform controller, made and
// ticked in the editor window's order: the envelope's renders, the tick, undo, recording modes,
// box drags into the project, and the side panel's colours.
#include "morva/waveform/ZBMiniMapController.h"
#include "morva/waveform/ZBWaveEditorSidebarView.h"
#include "morva/waveform/tests/MiniMapFixture.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Animator.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QStringList>

namespace wavetest {
namespace {

using vesk::Int64;
using vesk::Range;
using vesk::TransportState;

using MiniMapController = MiniMapControllerTest;

TEST_F(MiniMapController, AfterARenderTheBoxCoversTheWholeDocumentUntilTheNextTick) {
    bindBoth(revisionWithAudio(m_initial, kLength), true);
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_miniMapView->documentLength() == kLength; }));
    ASSERT_EQ(m_miniMapView->data().size(), 2u);
    EXPECT_FALSE(m_miniMapView->data()[0].empty());
    // The new range reaches the strip through the main queue, without a tick.
    m_controller->changeDisplayRange(Range(20000, 10000));
    morva::test::pumpMainQueue();
    ASSERT_EQ(m_miniMapView->displayRange(), Range(20000, 10000));

    // A new render puts the box back over the whole document although the project's visible range
    // has not changed; the box stays there until a tick reads that range again.
    m_miniMap->renderMiniMap();
    ASSERT_TRUE(
        dispatch::pumpMainQueueUntil([&] { return m_miniMapView->displayRange() == Range(0, kLength); }));
    EXPECT_EQ(m_miniMapView->boxLayerFrame(), QRectF(0, 0, 400, 41));

    tickBoth();
    EXPECT_EQ(m_miniMapView->displayRange(), Range(20000, 10000));
    // The strip is 400 points wide for 100000 frames, so 250 frames a point: 20000 / 250 = 80 for
    // the left edge and 10000 / 250 = 40 for the width.
    EXPECT_EQ(m_miniMapView->boxLayerFrame(), QRectF(80, 0, 40, 41));
}

TEST_F(MiniMapController, AMarkerOnlyUndoMovesTheCursorAtOnceAndAnAudioUndoRendersAnew) {
    const auto audio = showDocument();
    m_project->moveCursorToPosition(30000);
    m_project->dropMarker();
    pumpUntilIdle();
    ASSERT_NE(m_project->activeRevisionID(), audio);
    tickBoth();
    // Ends any slide left from the tick, so that a slide seen after the undo could only come from
    // the undo.
    settle();
    ASSERT_EQ(m_miniMapView->cursorPosition(), 30000);
    ASSERT_TRUE(m_miniMapView->animateContentChanges());
    m_project->moveCursorToPosition(60000);

    m_project->undo();
    pumpUntilIdle();
    ASSERT_EQ(m_project->activeRevisionID(), audio);
    // Undoing the marker changes the revision but not the audio, so no render may be queued.
    EXPECT_EQ(m_renders->size(), 0u) << "the envelope stays";
    const Int64 cursor = m_document->cursorPositionInFrames(audio);
    // If the audio revision's cursor were also at 30000, the next check would pass on a cursor
    // that had never moved.
    ASSERT_NE(cursor, 30000);
    EXPECT_EQ(m_miniMapView->cursorPosition(), cursor);
    EXPECT_FALSE(cursorSlides());

    // Cropping does change the audio. Its render waits in the held queue, so the strip's length is
    // checked after finishRenders has run the block and pumped the main queue.
    m_project->selectRange(Range(0, 50000));
    m_project->crop();
    pumpUntilIdle();
    EXPECT_EQ(m_renders->size(), 1u);
    finishRenders();
    EXPECT_EQ(m_miniMapView->documentLength(), 50000);
    m_project->undo();
    pumpUntilIdle();
    EXPECT_EQ(m_renders->size(), 1u);
    finishRenders();
    EXPECT_EQ(m_miniMapView->documentLength(), kLength);
}

// After an edit and a quick undo the edit's render used to finish last and leave its envelope.
TEST_F(MiniMapController, TheNewestRenderWinsWhenRendersFinishOutOfOrder) {
    // No render runs between the crop and the undo, so two wait: the crop's with 50000 frames in
    // front, the undo's with kLength behind it.
    showDocument();
    m_project->selectRange(Range(0, 50000));
    m_project->crop();
    pumpUntilIdle();
    m_project->undo();
    pumpUntilIdle();
    ASSERT_EQ(m_renders->size(), 2u);

    m_renders->runLast();
    morva::test::pumpMainQueue();
    ASSERT_EQ(m_miniMapView->documentLength(), kLength);
    const auto shown = m_miniMapView->data();
    // The crop's older render finishes now, after the newer one. Its result has to be dropped
    // whole: length, box range and envelope all stay as the undo's render left them.
    m_renders->runFirst();
    morva::test::pumpMainQueue();
    EXPECT_EQ(m_miniMapView->documentLength(), kLength);
    EXPECT_EQ(m_miniMapView->displayRange(), Range(0, kLength));
    EXPECT_EQ(m_miniMapView->data(), shown);
}

TEST_F(MiniMapController, RecordingSwitchesModesAndModeTwoTicksLeaveBoxAndCursorAlone) {
    const auto audio = showDocument();
    const char* key = ZBMiniMapController::kUpdateDuringRecordingKey;
    const auto expectMode = [&](ZBWaveDisplayMode mode) {
        EXPECT_EQ(m_miniMapView->mode(), mode);
        const bool hidden = mode == ZBWaveDisplayMode::RecordingHidden;
        EXPECT_EQ(m_miniMapView->boxHidden(), hidden);
        EXPECT_EQ(m_miniMapView->cursorHidden(), hidden);
    };
    m_defaults.setBoolForKey(false, key);
    m_transport->m_state = TransportState::Recording;
    m_miniMap->projectDidBeginRecording(m_project);
    expectMode(ZBWaveDisplayMode::RecordingHidden);

    const Range box = m_miniMapView->displayRange();
    // The project's range and the document's cursor both move away from what the strip shows, so a
    // tick that passed either on would fail the checks: the cursor has to stay at 0, not go to
    // 7000.
    m_project->setVisibleRange(Range(5000, 5000));
    ASSERT_TRUE(m_document->setCursorPositionInFrames(audio, 7000));
    m_miniMap->tick();
    EXPECT_EQ(m_miniMapView->displayRange(), box);
    EXPECT_EQ(m_miniMapView->cursorPosition(), 0);

    // The user changes the default while recording: the strip follows at once.
    m_defaults.setBoolForKey(true, key);
    morva::test::pumpMainQueue();
    expectMode(ZBWaveDisplayMode::RecordingLive);

    m_transport->m_state = TransportState::Idle;
    // The strip goes back to normal at once, while the envelope of the finished recording still
    // waits in the held queue.
    m_miniMap->projectDidFinishRecording(m_project);
    expectMode(ZBWaveDisplayMode::Normal);
    EXPECT_EQ(m_renders->size(), 1u) << "the finished recording's envelope";

    // Outside a recording, and once the window has closed, the default changes nothing.
    m_defaults.setBoolForKey(false, key);
    morva::test::pumpMainQueue();
    expectMode(ZBWaveDisplayMode::Normal);
    // The transport says it is recording again, so that only destroyEverything can account for the
    // strip ignoring the changed default.
    m_transport->m_state = TransportState::Recording;
    m_miniMap->destroyEverything();
    m_defaults.setBoolForKey(true, key);
    morva::test::pumpMainQueue();
    expectMode(ZBWaveDisplayMode::Normal);
    m_transport->m_state = TransportState::Idle;
}

TEST_F(MiniMapController, ADragSetsTheVisibleRangeAtEveryStep) {
    showDocument();
    m_controller->changeDisplayRange(Range(20000, 10000));
    morva::test::pumpMainQueue();
    tickBoth();
    // 250 frames a point: the box lies at 80 ... 120, its middle at 100.
    press(*m_miniMapView, 100);
    for (const double x : {110.0, 150.0, 200.0}) {
        drag(*m_miniMapView, x);
        // The box is held by its middle, so the pointer's frame less half the length gives the
        // start: at 110 that is 27500 - 5000 = 22500.
        const Range expected(static_cast<Int64>(x * 250) - 5000, 10000);
        // The project has the new range as soon as the drag event returns; the views are checked
        // after the pump and the ticks.
        EXPECT_EQ(m_project->visibleRange(), expected) << x;
        morva::test::pumpMainQueue();
        tickBoth();
        EXPECT_EQ(m_view->representedRange(), expected) << "the waveform follows at once";
        EXPECT_EQ(m_miniMapView->displayRange(), expected);
    }
    release(*m_miniMapView, 200);
    EXPECT_EQ(m_project->visibleRange(), Range(45000, 10000));
}

TEST_F(MiniMapController, WhilePlayingNothingAnimates) {
    const auto audio = showDocument();
    settle();
    m_transport->m_state = TransportState::Playing;
    ASSERT_TRUE(m_document->setCursorPositionInFrames(audio, 50000));
    tickBoth();
    EXPECT_FALSE(m_miniMapView->animateContentChanges());
    EXPECT_EQ(m_miniMapView->cursorPosition(), 50000);
    EXPECT_FALSE(cursorSlides());

    m_transport->m_state = TransportState::Idle;
    ASSERT_TRUE(m_document->setCursorPositionInFrames(audio, 70000));
    // The same tick that turns animation back on already slides the cursor. The test clock stands
    // still until it is advanced, so the slide is still under way when it is checked.
    tickBoth();
    EXPECT_TRUE(m_miniMapView->animateContentChanges());
    EXPECT_TRUE(cursorSlides()) << "an idle cursor slides";
}

// Qt's message handler is a plain function pointer that cannot capture anything, so the messages
// are gathered in a global.
QStringList g_messages;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    g_messages << message;
}

TEST_F(MiniMapController, SchemesReachTheStripAndTheSidePanel) {
    showDocument();
    m_controller->changeDisplayRange(Range(0, 10000));
    morva::test::pumpMainQueue();
    std::unique_ptr<ZBWaveEditorSidebarView> panel(
        uip::View::create<ZBWaveEditorSidebarView>(QRectF(0, 0, 200, 100)));
    m_miniMap->setSidebarView(panel.get());
    struct Case {
        const char* name;
        const char* background;
        const char* line;
        const char* strip;
        bool logs;
    };
    // Scheme names match without regard to case: "hioctane" gives the HIOCTANE colours and logs
    // nothing. An unknown name such as "Neon" gives Default's colours and logs the same line
    // twice.
    for (const Case& c : {Case{"HIOCTANE", "373737", "023403", "2f3c3c", false},
                          Case{"Default", "f7f7f7", "dbdbdb", "f6f6f6", false},
                          Case{"hioctane", "373737", "023403", "2f3c3c", false},
                          Case{"Neon", "f7f7f7", "dbdbdb", "f6f6f6", true}}) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        // The handler is in place only around the switch, so messages from painting do not enter
        // the comparison.
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        m_miniMap->switchColorScheme(c.name);
        qInstallMessageHandler(previous);
        const QStringList logged{"color scheme not found! Fall back to Default!",
                                 "color scheme not found! Fall back to Default!"};
        EXPECT_EQ(g_messages, c.logs ? logged : QStringList{});
        const QImage image = uitest::display(*panel);
        EXPECT_TRUE(sameColor(colorAt(image, 100, 50), hexColor(c.background)));
        EXPECT_TRUE(sameColor(colorAt(image, 0, 50), hexColor(c.line)));
        EXPECT_TRUE(sameColor(colorAt(image, 1, 50), hexColor(c.background)));
        // Below the envelope, above the border line and right of the box.
        EXPECT_TRUE(sameColor(colorAt(uitest::display(*m_miniMapView), 390, 2), hexColor(c.strip)));
    }
    // The last case fell back to Default, so the panel already has those colours for this
    // snapshot.
    uitest::saveSnapshot(uitest::display(*panel), "MiniMap.sidePanel.DEFAULT");
    m_miniMap->switchColorScheme("HIOCTANE");
    uitest::saveSnapshot(uitest::display(*panel), "MiniMap.sidePanel.HIOCTANE");
}

} // namespace
} // namespace wavetest
