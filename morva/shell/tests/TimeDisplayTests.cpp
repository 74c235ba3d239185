/*
 * Checks the time display of the editor: the text format of a time, how the display follows the
 * project's cursor and the transport, which status text stands while operations overlap, and how
 * the view is drawn. The fixture puts a document, a project on that document and a controller on
 * that project over a virtual sound card. Tests drive the project or call the controller's
 * listener methods directly and read the texts back from the view. Changes that come through the
 * event loop are awaited, while direct calls and posted notices are checked at once.
 */
#include "morva/project/MorvaProject.h"
#include "morva/shell/ZBLCDController.h"
#include "morva/shell/ZBLCDView.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
// The waveform controller's header needs its view complete.
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

class TimeDisplayTest : public ::testing::Test {
protected:
    // Project and document are given the same initial revision, so a cursor moved through the
    // project is the one the display follows. The name is set last, which makes "Untitled" the
    // text that status messages fall back to.
    void open(int64_t frames) {
        document = documentWithTone(frames);
        project = std::make_shared<MorvaProject>();
        project->init(document);
        project->setActiveRevisionID(document->initialDocumentRevisionID());
        document->setPlaybackSourceRevision(project->activeRevisionID());
        controller = ZBLCDController::create(project);
        controller->configureWithNewDocument();
        controller->setFilename(QStringLiteral("Untitled"));
    }
    // Stops the document and runs its queued events while the controller still exists, then takes
    // the controller down before the project. The project pointer stays set, so a test that calls
    // this by hand must reset it, or gtest's own call deinitialises the project again.
    void TearDown() override {
        if (document) (void)document->stop();
        QCoreApplication::processEvents();
        if (controller) controller->destroyEverything();
        controller.reset();
        if (project) project->deinit();
    }
    ZBLCDView& display() const { return *controller->lcdView(); }
    // The tests read the status text straight after this call without running the event loop, so
    // they rely on the observers being called before post returns.
    static void post(const char* name) { foundation::NotificationCenter::defaultCenter().post(name); }

    // Declared first and so destroyed last, after the document and the controller that may still
    // refer to its devices.
    morva::test::VirtualCard card;
    std::shared_ptr<vesk::WaveDocument> document;
    std::shared_ptr<MorvaProject> project;
    std::shared_ptr<ZBLCDController> controller;
};

} // namespace

TEST(TimeDisplayFormat, HoursMinutesSecondsWithMilliseconds) {
    // 3725.5 s is 3600 + 120 + 5.5, hence one hour, two minutes and 5.500 seconds. The last row is
    // exactly 100 hours: the hours take a third digit and do not wrap. All the fractions are exact
    // in binary, so no row hangs on rounding.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00:00.000"}, {61.25, "00:01:01.250"}, {3725.5, "01:02:05.500"}, {360000, "100:00:00.000"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ZBLCDController::formatTimeInfo(vesk::utils::math::timeInfoFromSeconds(seconds)), text)
            << seconds;
}

TEST_F(TimeDisplayTest, ShowsTheFileNameAndFollowsTheCursor) {
    // The tone runs at 44100 frames a second, so this is 62 seconds and the position 61.25 s lies
    // inside it.
    open(62 * 44100);
    EXPECT_EQ(display().timestamp(), "00:00:00.000");
    EXPECT_EQ(display().statusText(), "Untitled");
    project->moveCursorToSecondsPosition(61.25);
    ASSERT_TRUE(processEventsUntil([&] { return display().timestamp() == "00:01:01.250"; }));
}

TEST_F(TimeDisplayTest, TheTimerRunsOnlyWhilePlayingAndEachTickShowsTheCursor) {
    open(44100);
    // Idle means that there is no timer object at all, not one that is merely inactive.
    EXPECT_EQ(controller->updateTimer(), nullptr);
    project->play();
    ASSERT_TRUE(processEventsUntil([&] { return controller->updateTimer() != nullptr; }));
    // 24 updates a second, on Qt's timers, which keep running while a menu is open.
    EXPECT_EQ(controller->updateTimer()->interval(), 42);
    EXPECT_TRUE(controller->updateTimer()->isActive());

    // The cursor moves under a running player; a tick shows where it is now.
    ASSERT_TRUE(document->setCursorPositionInFrames(project->activeRevisionID(), 22050));
    // Called by hand in place of a tick, so the check need not wait for the timer. 22050 frames at
    // 44100 a second are half a second.
    controller->refresh();
    EXPECT_EQ(display().timestamp(), "00:00:00.500");

    (void)document->stop();
    ASSERT_TRUE(processEventsUntil([&] { return controller->updateTimer() == nullptr; }));
    // The expected text is computed from the document, since the test does not fix where stopping
    // leaves the cursor; the display only has to agree with it after its timer has gone.
    EXPECT_EQ(display().timestamp(), ZBLCDController::formatTimeInfo(vesk::utils::math::timeInfoFromSeconds(
                                         document->cursorPositionInSeconds(project->activeRevisionID()))));
}

TEST_F(TimeDisplayTest, StatusFollowsLongOperationsAndPeakGeneration) {
    open(4410);
    const vesk::Path path("/tmp/x.wav");
    // The notices are handed over without an import running, so the effect of each can be read
    // directly after the call.
    controller->projectDidBeginImport(project, path);
    EXPECT_EQ(display().statusText(), "Reading File...");
    controller->projectDidFinishImport(project, path);
    EXPECT_EQ(display().statusText(), "Untitled");

    // Peaks begin during an export and end before it: the export's text comes back and stays.
    controller->projectDidBeginExport(project, path);
    post(ZBWaveViewController::kDidStartGeneratingNotification);
    EXPECT_EQ(display().statusText(), "Generating Peaks...");
    post(ZBWaveViewController::kDidEndGeneratingNotification);
    EXPECT_EQ(display().statusText(), "Writing File...");
    controller->projectDidFinishExport(project, path);
    EXPECT_EQ(display().statusText(), "Untitled");

    controller->projectDidBeginSaveOperation(project, path);
    EXPECT_EQ(display().statusText(), "Saving Workspace...");
    controller->projectDidFinishSaveOperation(project, path);
    controller->projectDidBeginApplyingEffect(project, "Gain");
    EXPECT_EQ(display().statusText(), "Applying Effect");
    // The effect has had no finish notice yet: a new file name replaces the text of the operation
    // at once.
    controller->setFilename(QStringLiteral("Take 2.wav"));
    EXPECT_EQ(display().statusText(), "Take 2.wav");

    // Once the window has gone the notices are no longer heard.
    controller->destroyEverything();
    post(ZBWaveViewController::kDidStartGeneratingNotification);
    EXPECT_EQ(display().statusText(), "Take 2.wav");
}

// The end of peak generation puts back the text that stood before it. A name set in between has to
// win over that remembered text, or the placeholder or the older name would return.
TEST_F(TimeDisplayTest, PeaksBegunBeforeTheNameCameEndOnTheName) {
    const struct {
        const char* name;
        bool nameBefore;
    } cases[] = {{"placeholder replaced", false}, {"earlier name replaced", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document = documentWithTone(4410);
        project = std::make_shared<MorvaProject>();
        project->init(document);
        project->setActiveRevisionID(document->initialDocumentRevisionID());
        controller = ZBLCDController::create(project);
        controller->configureWithNewDocument();
        if (c.nameBefore) controller->setFilename(QStringLiteral("Untitled"));
        post(ZBWaveViewController::kDidStartGeneratingNotification);
        controller->setFilename(QStringLiteral("Take.mrv"));
        post(ZBWaveViewController::kDidEndGeneratingNotification);
        EXPECT_EQ(display().statusText(), "Take.mrv");
        // Ends this round before the next one builds its own objects. The reset keeps gtest's
        // final TearDown from calling deinit on the same project again.
        TearDown();
        project.reset();
    }
}

TEST_F(TimeDisplayTest, TheContextMenuRevealsTheFileThroughTheResponderChain) {
    open(0);
    const auto menu = ZBLCDView::popupMenu();
    EXPECT_EQ(menu->title(), "Do funky stuff!");
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* reveal = menu->actions().front();
    EXPECT_EQ(reveal->text(), "Show in File Manager");
    EXPECT_TRUE(reveal->shortcut().isEmpty());

    // Takes the role of the window controller: the menu item knows only the action's name, and
    // whichever responder has registered that name receives it.
    struct Revealer : QObject, uip::Responder {
        int revealed = 0;
        Revealer() {
            respondTo("revealInFinder:", [this](QObject*) { ++revealed; });
        }
    } windowController;
    uip::setApplicationResponder(&windowController);
    reveal->trigger();
    EXPECT_EQ(windowController.revealed, 1);
    // The responder is a local object, so the application has to let go of it before the test
    // returns.
    uip::setApplicationResponder(nullptr);
}

TEST_F(TimeDisplayTest, Snapshot) {
    open(44100 * 3);
    controller->setFilename(QStringLiteral("Interview take 3.wav"));
    project->moveCursorToSecondsPosition(1.5);
    ASSERT_TRUE(processEventsUntil([&] { return display().timestamp() == "00:00:01.500"; }));
    const QImage image = uitest::display(display(), 2);
    uitest::saveSnapshot(image, QStringLiteral("time-display"));
    // The time is drawn in the display's grey-blue, in the lower half.
    bool timeDrawn = false;
    // The image is rendered at scale 2, so view rows 14 to 29, counted from the bottom, are image
    // rows 28 to 57. One matching pixel ends both loops.
    for (int x = 0; x < image.width() && !timeDrawn; ++x)
        for (int y = 14 * 2; y < 29 * 2 && !timeDrawn; ++y) {
            const QColor pixel = uitest::pixelYUp(image, x, y);
            // Blue has to exceed red by more than 8 and the lightness to stay under 160, so a
            // neutral grey or a pale pixel does not count as text.
            timeDrawn = pixel.blue() > pixel.red() + 8 && pixel.lightness() < 160;
        }
    EXPECT_TRUE(timeDrawn);
}
