/*
 * Drives an editor window's transport as a user would, through its sheet and buttons, and checks
 * the project's cursor, the time display and the reaction to a lost audio stream. Each test gets a
 * new window on 88200 frames of sound. Many effects arrive through the event loop, so the tests
 * poll with processEventsUntil before they look at the result.
 */
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/PanelController.h"
#include "morva/panels/ZBCustomLocationPanelController.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/ZBLCDController.h"
#include "morva/shell/ZBLCDView.h"
#include "morva/shell/ZBTransportController.h"
#include "morva/shell/ZBTransportView.h"
#include "morva/shell/ZBWaveEditorWindowController.h"
#include "morva/shell/tests/EditorWindowFixture.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// An editor window on a two-second tone, with its transport, time display, meters and device
// button in place.
class TransportWindow : public ::testing::Test {
protected:
    void SetUp() override {
        controller = ZBWaveEditorWindowController::create(documentWithTone(2 * 44100), {});
        controller->showWindow();
        QCoreApplication::processEvents();
    }
    // Closes the window while its controller is still held, and delivers what the close posted
    // before letting the controller go.
    void TearDown() override {
        controller->window()->close();
        QCoreApplication::processEvents();
        controller.reset();
    }
    MorvaProject& project() const { return *controller->project(); }
    ZBTransportController& transport() const { return *controller->transportController(); }
    // Ends the go-to sheet with `code` after typing `seconds` into it.
    void goTo(double seconds, int code) {
        transport().gotoCustomLocation();
        ZBCustomLocationPanelController* panel = transport().customLocationPanel();
        // A failed ASSERT leaves just this helper; the test that called it runs on.
        ASSERT_NE(panel, nullptr);
        EXPECT_DOUBLE_EQ(panel->sampleRate(), 44100);
        panel->location().updateTextFieldWithSeconds(seconds, panel->location().mode, 44100);
        panel->endWithCode(code);
        // The panel goes away some time after its end code, so the wait keeps a following goTo
        // from meeting the old sheet.
        ASSERT_TRUE(processEventsUntil([&] { return transport().customLocationPanel() == nullptr; }));
        QCoreApplication::processEvents();
    }

    // Declared before the controller, so it is there before the window opens and is destroyed
    // after the controller.
    morva::test::VirtualCard card;
    std::shared_ptr<ZBWaveEditorWindowController> controller;
};

} // namespace

TEST_F(TransportWindow, TheGoToSheetMovesTheCursorOnlyWhenConfirmedAndTheProjectClamps) {
    project().moveCursorToPosition(1000);
    // One second would be frame 44100; staying at 1000 shows that the typed value was dropped.
    goTo(1.0, kPanelResponseCancel);
    EXPECT_EQ(project().cursorPosition(), 1000);
    // 1.5 s * 44100 = 66150, inside the tone. The 100 s below would be frame 4410000, so the
    // cursor stops at the end, 88200.
    goTo(1.5, kPanelResponseOK);
    EXPECT_EQ(project().cursorPosition(), 66150);
    goTo(100, kPanelResponseOK);
    EXPECT_EQ(project().cursorPosition(), 2 * 44100);
}

// The sheet opens at the cursor's place, in the format last chosen, not with the last value typed.
TEST_F(TransportWindow, TheGoToSheetOpensAtTheCursor) {
    goTo(1.5, kPanelResponseOK);
    project().moveCursorToPosition(22050);
    transport().gotoCustomLocation();
    ZBCustomLocationPanelController* panel = transport().customLocationPanel();
    ASSERT_NE(panel, nullptr);
    // 22050 / 44100 = 0.5, the cursor's place; 1.5 here would mean the sheet had kept the typed
    // value.
    EXPECT_DOUBLE_EQ(panel->locationInSeconds(), 0.5);
    panel->endWithCode(kPanelResponseCancel);
    ASSERT_TRUE(processEventsUntil([&] { return transport().customLocationPanel() == nullptr; }));
}

TEST_F(TransportWindow, BeginAndEndButtonsReachTheControllerThroughTheWindowsChain) {
    ZBTransportView& bar = *transport().transportView();
    for (auto* button : {bar.beginButton(), bar.endButton()}) {
        // Without a target the action has to find its receiver through the responder chain.
        EXPECT_EQ(button->target(), nullptr);
        // Window, its controller, then the placed controllers: the transport answers.
        uip::Responder* answering = uip::firstInChainAnswering(controller->window(), button->action());
        ASSERT_EQ(answering, &transport());
        answering->tryToPerform(button->action(), button);
        // The end button leads to the frame after the last one, 88200, and the begin button to 0.
        const int64_t expected = button == bar.endButton() ? 2 * 44100 : 0;
        EXPECT_TRUE(processEventsUntil([&] { return project().cursorPosition() == expected; }));
    }
}

TEST_F(TransportWindow, TheTimeDisplayShowsTheWindowsFileName) {
    EXPECT_EQ(controller->lcdController()->lcdView()->statusText(), "Untitled");
    EXPECT_EQ(controller->lcdController()->lcdView()->timestamp(), "00:00:00.000");
    uitest::saveSnapshot(renderedWidget(*controller->window(), 1), QStringLiteral("editor-window-transport"));
}

TEST_F(TransportWindow, ALostStreamStopsTheBarShowsTheErrorAndLeavesPlayForARetry) {
    ErrorWindowWatcher errors;
    // The list may already hold alerts, so the test counts from here.
    const size_t alertsBefore = shownAlerts().size();
    ZBTransportView& bar = *transport().transportView();
    bar.playButton()->performClick();
    ASSERT_TRUE(processEventsUntil([&] { return bar.transportState() == ZBTransportView::kStatePlaying; }));

    // The stream has to be running to be lost, hence the wait for the playing state above.
    card.backend->loseRunningStreams("speakers", audio::kStreamFailed);
    // The sound server's doing: told in words in a message box, never in the error report window.
    ASSERT_TRUE(processEventsUntil([&] {
        // Both conditions are awaited together, as the bar and the alert need not change in the
        // same event.
        return bar.transportState() == ZBTransportView::kStateIdle && shownAlerts().size() > alertsBefore;
    }));
    EXPECT_EQ(shownAlerts().size(), alertsBefore + 1);
    // rfind with position 0 matches at the start alone, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(shownAlerts().back().rfind("Playback stopped: the sound server went away", 0), 0u)
        << shownAlerts().back();
    // The streamed text is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.shown().empty()) << errors.shown().front();
    EXPECT_TRUE(bar.playButton()->isEnabled());

    // The same bar must reach playing again without a new window or document.
    bar.playButton()->performClick();
    EXPECT_TRUE(processEventsUntil([&] { return bar.transportState() == ZBTransportView::kStatePlaying; }));
}
