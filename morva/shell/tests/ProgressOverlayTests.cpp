/*
 * Drives a ZBProgressController by calling its project begin, progress and finish callbacks
 * directly, so no real operation runs. WindowSide stands in for the window, supplying the parent
 * view and recording lock state, while Overlay wires project, delegate and controller together.
 * Fades run on the shared animator, which the tests advance by hand, so a state in the middle of a
 * fade can be checked without waiting.
 */
#include "duvaver2/NRUIKit/Views/NRUIColoredView/NRUIColoredView.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIProgressIndicator/NRUIProgressBar.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/ZBProgressController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "platform/ui/tests/AnimationTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// The window's side of the overlay: a parent view and a lock that follows show and hide.
class WindowSide : public ZBProgressControllerDelegate {
public:
    QWidget parent;
    int locks = 0, unlocks = 0;
    bool locked = false;

    WindowSide() { parent.resize(600, 400); }
    QWidget* parentViewForProgressController(ZBProgressController&) override { return &parent; }
    void progressControllerDidShow(ZBProgressController&) override {
        ++locks;
        locked = true;
    }
    // Comes when the last operation finishes, not when the view is hidden: the tests expect the
    // window unlocked while the overlay is still fading.
    void progrssControllerDidDisappear(ZBProgressController&) override {
        ++unlocks;
        locked = false;
    }
};

struct Overlay {
    std::shared_ptr<MorvaProject> project = std::make_shared<MorvaProject>();
    std::shared_ptr<WindowSide> window = std::make_shared<WindowSide>();
    std::shared_ptr<ZBProgressController> controller;

    Overlay() {
        project->init(newDocument());
        controller = ZBProgressController::create(project);
        controller->setDelegate(window);
        testAnimator();
    }
    // The animator is shared by the whole process, so the test clock must be switched off again or
    // later tests would inherit it.
    ~Overlay() { uip::Animator::shared().useTestClock(false); }
    // Uses isHidden(), the view's own flag, because the parent widget is never shown here and
    // isVisible() would therefore be false.
    bool shown() const {
        return !controller->view()->isHidden() && controller->view()->parentWidget() == &window->parent;
    }
    // The constant is in seconds and advance() takes milliseconds; the extra 10 steps past the
    // end. A fade of 0.25 s would advance 260.
    void finishFades() { uip::Animator::shared().advance(1000 * ZBProgressController::kFadeSeconds + 10); }
};

} // namespace

TEST(ProgressOverlay, TitlesFollowTheOperation) {
    Overlay overlay;
    auto& c = *overlay.controller;
    const struct {
        std::function<void()> begin;
        const char* title;
    } cases[] = {
        {[&] { c.projectDidBeginApplyingEffect(overlay.project, "Fade In"); }, "Applying Fade In"},
        {[&] { c.projectDidBeginPaste(overlay.project); }, "Pasting"},
        {[&] { c.projectDidBeginImport(overlay.project, vesk::Path("/music/a.flac")); },
         "Reading file a.flac ..."},
        {[&] { c.projectDidBeginExport(overlay.project, vesk::Path("/tmp/a.wav")); },
         "Writing file a.wav ..."},
        {[&] { c.projectDidBeginSaveOperation(overlay.project, vesk::Path("/x/song.mrv")); },
         "Saving workspace song.mrv ..."},
    };
    // No case is finished before the next begins, so this also checks that the newest operation's
    // title replaces the one before.
    for (const auto& test : cases) {
        test.begin();
        EXPECT_EQ(c.titleLabel()->title(), test.title);
    }
}

TEST(ProgressOverlay, ShowsCentredLocksAndFadesAwayAtTheFinish) {
    Overlay overlay;
    auto& c = *overlay.controller;
    c.projectDidBeginApplyingEffect(overlay.project, "Fade In");
    ASSERT_TRUE(overlay.shown());
    EXPECT_TRUE(overlay.window->locked);
    const QRectF frame = c.view()->frame();
    // Half of the 600 by 400 parent set up in WindowSide.
    EXPECT_EQ(frame.center(), QPointF(300, 200));
    EXPECT_EQ(c.progressBar()->progress(), 0);
    c.projectDidUpdateEffectProgress(overlay.project, 0.5f);
    EXPECT_DOUBLE_EQ(c.progressBar()->progress(), 0.5);
    // Completes the fade-in first, so the snapshot shows the overlay at full opacity.
    overlay.finishFades();
    uitest::saveSnapshot(overlay.window->parent.grab().toImage(), "progress-overlay");

    c.projectDidFinishApplyingEffect(overlay.project, "");
    EXPECT_FALSE(overlay.window->locked);
    EXPECT_FALSE(c.view()->isHidden()); // still fading
    overlay.finishFades();
    EXPECT_TRUE(c.view()->isHidden());
}

// Overlapping operations (Save's bundle save and its export) share one overlay: the window stays
// locked until the last of them finishes, and stray finishes never take the count below zero.
TEST(ProgressOverlay, CountsOverlappingOperations) {
    Overlay overlay;
    auto& c = *overlay.controller;
    c.projectDidBeginSaveOperation(overlay.project, vesk::Path("/x/song.mrv"));
    c.projectDidBeginExport(overlay.project, vesk::Path("/x/song.wav"));
    EXPECT_EQ(c.runningOperations(), 2);
    c.projectDidFinishSaveOperation(overlay.project, {});
    EXPECT_TRUE(overlay.window->locked);
    EXPECT_TRUE(overlay.shown());
    c.projectDidFinishExport(overlay.project, {});
    EXPECT_FALSE(overlay.window->locked);
    EXPECT_EQ(overlay.window->unlocks, 1);

    // Both finishes arrive with the count at 0. Were it to drop to -2, the paste below would only
    // raise it to -1 and the last check would fail.
    c.projectDidFinishPaste(overlay.project);
    c.projectDidFinishImport(overlay.project, {});
    EXPECT_EQ(c.runningOperations(), 0);
    EXPECT_EQ(overlay.window->unlocks, 1);
    c.projectDidBeginPaste(overlay.project);
    EXPECT_TRUE(overlay.window->locked);
    EXPECT_EQ(c.runningOperations(), 1);
}

TEST(ProgressOverlay, BeginDuringTheFadeOutKeepsTheOverlay) {
    Overlay overlay;
    auto& c = *overlay.controller;
    c.projectDidBeginPaste(overlay.project);
    overlay.finishFades();
    c.projectDidFinishPaste(overlay.project);
    // A short step, so the next begin arrives while the fade-out is still under way.
    uip::Animator::shared().advance(50);
    c.projectDidBeginPaste(overlay.project);
    // Runs long enough for the interrupted fade-out to have ended too; if it were still active, it
    // would hide the view here.
    overlay.finishFades();
    EXPECT_TRUE(overlay.shown());
    EXPECT_DOUBLE_EQ(c.view()->alphaValue(), 1.0);
}

TEST(ProgressOverlay, NoParentViewShowsNothing) {
    auto project = std::make_shared<MorvaProject>();
    project->init(newDocument());
    auto controller = ZBProgressController::create(project);
    // No delegate was set, so there is no parent view to place the overlay in, and the request
    // must leave the view hidden.
    controller->showProgressViewWithTitle("Pasting");
    EXPECT_TRUE(controller->view()->isHidden());
}
