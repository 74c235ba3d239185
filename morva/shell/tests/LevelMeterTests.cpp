/*
 * Plays a tone through a simulated sound card and checks the volume that a project's two level
 * meters show while it plays, while it is stopped and as they fall back to zero. A test calls
 * open() to build document, project and meters, then playAFewPeriods() to get real peaks, and
 * reads the result through left() and right(). The card advances by step() and the glides by the
 * animator's advance(), so the levels compared hang on counted steps and not on real time.
 * TearDown() stops playback first, takes the meters down before their project, and gives the
 * shared animator its ordinary clock back.
 */
#include "duvaver2/NRUIKit/Views/NRUIVUMeter/NRUIVUMeter.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/ZBVUMeterController.h"
#include "morva/shell/tests/ShellTestSupport.h"
#include "morva/shell/tests/TransportTestSupport.h"
#include "platform/ui/tests/AnimationTestSupport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// The window's two meters on a playing document; the card's clock moves only when stepped.
class LevelMeterTest : public ::testing::Test {
protected:
    void open(int32_t channels) {
        // Long enough that a card stepped ahead of a late player never runs past the tone's end.
        document = documentWithTone(44100 * 20, channels);
        project = std::make_shared<MorvaProject>();
        project->init(document);
        project->setActiveRevisionID(document->initialDocumentRevisionID());
        document->setPlaybackSourceRevision(project->activeRevisionID());
        // The direction serves as the channel number too, and left() and right() rely on this
        // order: meters[0] is left, meters[1] right.
        for (int32_t direction : {0, 1}) {
            auto meter = ZBVUMeterController::create(project, direction);
            meter->setAssignedChannel(direction);
            meter->configureWithNewDocument();
            meters.push_back(meter);
        }
    }
    void TearDown() override {
        if (document) (void)document->stop();
        QCoreApplication::processEvents();
        for (auto& meter : meters)
            meter->destroyEverything();
        meters.clear();
        if (project) project->deinit();
        uip::Animator::shared().useTestClock(false);
    }
    // An ASSERT in here leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    void playAFewPeriods() {
        project->play();
        ASSERT_TRUE(processEventsUntil([&] { return meters[1]->updateTimer() != nullptr; }));
        // The player fills the device's ring on its own thread, late on a busy machine: step until a
        // whole period of the tone has been played on each channel.
        const bool stereo = project->workingFormat().channelCount == 2;
        // The limits lie just under the expected peaks of 0.5 and 0.25. A mono document has no
        // second channel to wait for.
        ASSERT_TRUE(processEventsUntil([&] {
            card.backend->step(512);
            return document->playbackPeakForChannel(0) > 0.45f &&
                   (!stereo || document->playbackPeakForChannel(1) > 0.2f);
        }));
        // Refreshing by hand makes the volumes match the peaks just awaited, without waiting for
        // the next timer tick.
        for (auto& meter : meters)
            meter->refresh();
    }
    NRUIVUMeter& left() const { return *meters[0]->vuView(); }
    NRUIVUMeter& right() const { return *meters[1]->vuView(); }

    morva::test::VirtualCard card;
    std::shared_ptr<vesk::WaveDocument> document;
    std::shared_ptr<MorvaProject> project;
    std::vector<std::shared_ptr<ZBVUMeterController>> meters;
};

} // namespace

TEST_F(LevelMeterTest, StereoMetersFollowTheirOwnChannelsTheRightOneMirrored) {
    open(2);
    EXPECT_FALSE(left().inverted());
    EXPECT_TRUE(right().inverted());
    ASSERT_NO_FATAL_FAILURE(playAFewPeriods());
    // Channel 0 is the louder one (0.5), channel 1 half as loud.
    EXPECT_NEAR(left().volume(), 0.5, 0.05);
    EXPECT_NEAR(right().volume(), 0.25, 0.05);
    EXPECT_EQ(meters[0]->updateTimer()->interval(), 42);
    uitest::saveSnapshot(uitest::display(left(), 2), QStringLiteral("meter-left-playing"));
    uitest::saveSnapshot(uitest::display(right(), 2), QStringLiteral("meter-right-playing"));
}

TEST_F(LevelMeterTest, AMonoDocumentShowsItsChannelOnBothMeters) {
    open(1);
    ASSERT_NO_FATAL_FAILURE(playAFewPeriods());
    EXPECT_NEAR(left().volume(), 0.5, 0.05);
    EXPECT_DOUBLE_EQ(right().volume(), left().volume());
}

// The 0.3 is a value no stopped document would produce, so a refresh that wrote anything would
// show.
TEST_F(LevelMeterTest, AStrayRefreshWhileStoppedChangesNothing) {
    open(2);
    left().setVolume(0.3);
    meters[0]->refresh();
    EXPECT_DOUBLE_EQ(left().volume(), 0.3);
    EXPECT_EQ(meters[0]->updateTimer(), nullptr);
}

TEST_F(LevelMeterTest, StoppingGlidesTheMetersToZero) {
    open(2);
    uip::Animator& animator = testAnimator();
    ASSERT_NO_FATAL_FAILURE(playAFewPeriods());
    const double playing = left().volume();
    // A level near zero would leave no room for the check that the glide is halfway between it and
    // 0.
    ASSERT_GT(playing, 0.1);
    (void)document->stop();
    ASSERT_TRUE(processEventsUntil([&] { return meters[0]->updateTimer() == nullptr; }));
    animator.advance(100);
    EXPECT_GT(left().volume(), 0.0);
    EXPECT_LT(left().volume(), playing);
    animator.advance(400);
    EXPECT_DOUBLE_EQ(left().volume(), 0.0);
    EXPECT_DOUBLE_EQ(right().volume(), 0.0);
}

TEST_F(LevelMeterTest, ANewRunEndsTheGlideOfTheLastOne) {
    open(2);
    uip::Animator& animator = testAnimator();
    ASSERT_NO_FATAL_FAILURE(playAFewPeriods());
    (void)document->stop();
    ASSERT_TRUE(processEventsUntil([&] { return meters[0]->updateTimer() == nullptr; }));
    animator.advance(100);
    ASSERT_NO_FATAL_FAILURE(playAFewPeriods());
    const double level = left().volume();
    // These 400 ms would carry the old glide to its end, so a level still falling would be 0 here.
    animator.advance(400);
    EXPECT_DOUBLE_EQ(left().volume(), level);
}
