/*
 * Checks the rater from launch counting through the rating prompt and store link to the feedback
 * window. Most tests build a RaterFixture, set ids or stored keys, trigger one action, and then
 * read the outcome from the store, the caught links or the widgets on screen. Alerts are looked up
 * among the application's top-level widgets, which all tests in a process share, so a test that
 * leaves one up closes it before it ends. The shared-instance tests use the process-wide standard
 * defaults instead of a fixture, so what ran earlier in the same process matters to them.
 */
#include "nrrater/NRRater/NRRater.h"

#include "NRRaterTestSupport.h"
#include "nrrater/NRRater/NRFeedbackWindowController.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QComboBox>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace nrratertest;

// Seconds: 7 * 24 * 3600 = 604800, the same unit as the fixture's clock.
constexpr double kWeek = 604800;
// alertWithText() compares the whole text, so a change to a single character of the prompt makes
// the look-up return null and the prompt tests fail.
const QString kPromptMessage =
    QStringLiteral("You've been using Morva for some time now. Would you like to leave a review?");

TEST(NRRaterLaunchCount, EachInstanceCountsOneLaunchAndTheFirstReadsOne) {
    RaterFixture fixture;
    EXPECT_EQ(fixture.rater->currentLaunchCount(), 1);
    // A second rater over the same store stands for the next launch; its clock reads 0, which must
    // not affect the count.
    NRRater secondLaunch(*fixture.defaults, [] { return 0.0; });
    EXPECT_EQ(secondLaunch.currentLaunchCount(), 2);
    // Counted at once, not when the store next gets round to writing: nothing here runs the main
    // queue, which the store's own later writes come from.
    const auto deadline = std::chrono::steady_clock::now() + dispatch::kStateWaitLimit;
    // A new UserDefaults is built on the path in each pass, so the value comes from the file and
    // not from the memory of the fixture's store. The loop sleeps without processing events, which
    // keeps the main queue idle.
    while (foundation::UserDefaults(fixture.defaults->path()).integerForKey(NRRater::kLaunchCountKey) != 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read once more after the loop, so that running out of time is reported as a failure with the
    // value found.
    EXPECT_EQ(foundation::UserDefaults(fixture.defaults->path()).integerForKey(NRRater::kLaunchCountKey), 2);
}

// The count of 1 needs standard defaults without an earlier launch and a shared instance that
// nothing has made before.
TEST(NRRaterLaunchCount, SharedInstanceIsMadeOnceAndCountsOnce) {
    NRRater& first = NRRater::sharedInstance();
    NRRater& second = NRRater::sharedInstance();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.currentLaunchCount(), 1);
    EXPECT_EQ(foundation::UserDefaults::standard().integerForKey(NRRater::kLaunchCountKey), 1);
}

TEST(NRRaterLaunchCount, SharedInstanceCountsInTheHostsOwnStore) {
    // Not yet written to disk: only the very same store can see it.
    foundation::UserDefaults::standard().setIntegerForKey(41, NRRater::kLaunchCountKey);
    // The launch is counted when the instance is made, so the 41 has to be stored before the first
    // sharedInstance() call: 41 + 1 = 42.
    EXPECT_EQ(NRRater::sharedInstance().currentLaunchCount(), 42);
}

TEST(NRRaterPrompt, ComesUpOnlyWhenEveryConditionHolds) {
    struct Case {
        const char* name;
        std::function<void(RaterFixture&)> change;
        bool prompts;
    };
    // Each case breaks one condition of a setup that just passes: one launch against a threshold
    // of 1, and a last-asked time exactly 604800 seconds back. Taking 1 from the clock leaves
    // 604799 seconds, which is too early; a threshold of 2 is one launch too many.
    const Case cases[] = {
        {"every condition holds", [](RaterFixture&) {}, true},
        {"never asked: a missing last-asked time is 1970",
         [](RaterFixture& f) { f.defaults->removeObjectForKey(NRRater::kLastAskedKey); }, true},
        {"told not to ask again",
         [](RaterFixture& f) { f.defaults->setBoolForKey(true, NRRater::kDontShowKey); }, false},
        {"automatic prompt off", [](RaterFixture& f) { f.rater->setAutoPromptForRating(false); }, false},
        {"no store id", [](RaterFixture& f) { f.rater->setAppID(0); }, false},
        {"asked less than a week ago", [](RaterFixture& f) { f.now -= 1; }, false},
        {"too few launches", [](RaterFixture& f) { f.rater->setLaunchCountThreshold(2); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RaterFixture fixture;
        fixture.configure();
        fixture.rater->setLaunchCountThreshold(1);
        fixture.defaults->setDoubleForKey(fixture.now - kWeek, NRRater::kLastAskedKey);
        // Runs after the setup so that it overrides it. Moving the clock before the last-asked
        // time is stored would move both and leave the week intact.
        c.change(fixture);

        EXPECT_EQ(fixture.rater->promptForRatingOrDoNothing(), c.prompts);
        EXPECT_EQ(alertWithText(kPromptMessage) != nullptr, c.prompts);
        EXPECT_EQ(fixture.rater->visibleAlert() != nullptr, c.prompts);
        // An alert left up here would be found by the next case and pass for its prompt.
        closeEveryAlert();
    }
}

TEST(NRRaterPrompt, AnswersSetTheKeysAndOnlyYesOpensTheStore) {
    struct Case {
        const char* button;
        bool dontShow;
        bool lastAskedIsNow;
        bool opensStore;
    };
    // Yes and the refusal both end the asking for good and leave the last-asked time unset; only
    // the postponement stores the time.
    const Case cases[] = {
        {"Yes, I'll leave a review", true, false, true},
        {"Don't ask me again", true, false, false},
        {"Not right now", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        RaterFixture fixture;
        fixture.configure();
        // Has to be in place before the button is pressed, or the store link would go to the
        // desktop's own handler.
        UrlCatcher links;
        fixture.rater->testRatingPrompt();
        // A missing prompt gives a null box, for which pressAlertButton() returns false, so the
        // test stops here.
        ASSERT_TRUE(pressAlertButton(alertWithText(kPromptMessage), QString::fromUtf8(c.button)));

        EXPECT_EQ(fixture.defaults->boolForKey(NRRater::kDontShowKey), c.dontShow);
        // The key must be present after each answer: "Not right now" stores an explicit false,
        // which boolForKey() alone could not tell from a missing key.
        EXPECT_EQ(fixture.defaults->objectForKey(NRRater::kDontShowKey).has_value(), true);
        EXPECT_EQ(fixture.defaults->doubleForKey(NRRater::kLastAskedKey),
                  c.lastAskedIsNow ? fixture.now : 0.0);
        EXPECT_EQ(fixture.rater->visibleAlert(), nullptr);
        // Fatal on a wrong count, because the check below indexes the first link.
        ASSERT_EQ(links.opened.size(), c.opensStore ? 1u : 0u);
        if (c.opensStore) {
            EXPECT_EQ(QUrlQuery(links.opened[0]).queryItemValue("ct"), "nrrtrpmptab");
        }
    }
}

TEST(NRRaterPrompt, NotRightNowWaitsAWeekThenAsksAgain) {
    RaterFixture fixture;
    fixture.configure();
    fixture.rater->setLaunchCountThreshold(1);
    fixture.rater->testRatingPrompt();
    ASSERT_TRUE(pressAlertButton(alertWithText(kPromptMessage), QStringLiteral("Not right now")));

    // The answer stored 1.7e9 as the last-asked time. At 604799 seconds the prompt stays away, and
    // one second later, at exactly 604800, it returns: the limit itself counts as a full week.
    fixture.now += kWeek - 1;
    EXPECT_FALSE(fixture.rater->promptForRatingOrDoNothing());
    fixture.now += 1;
    EXPECT_TRUE(fixture.rater->promptForRatingOrDoNothing());
    closeEveryAlert();
}

TEST(NRRaterStoreLink, HoldsTheIdTokenAndCampaignTag) {
    RaterFixture fixture;
    fixture.configure(123, QStringLiteral("ab"));
    // The campaign "ab" closes both values, and the prompt's tag adds "pmpt" before it, so visits
    // from the prompt can be told from those from the rating form.
    for (const auto& [tag, ct] : {std::pair{NRRater::kPromptCampaignTag, "nrrtrpmptab"},
                                  std::pair{NRRater::kRatingFormCampaignTag, "nrrtrab"}}) {
        const QUrl link = fixture.rater->storeLink(QString::fromLatin1(tag));
        EXPECT_EQ(link.scheme(), "https");
        EXPECT_EQ(link.host(), "store.morva.example");
        EXPECT_EQ(link.path(), "/app/id123");
        const auto items = QUrlQuery(link).queryItems();
        // The items are checked by position, so their order in the link is fixed too; the fatal
        // size check guards the indexing.
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0], qMakePair(QStringLiteral("at"), QStringLiteral("2718k3Qx")));
        EXPECT_EQ(items[1], qMakePair(QStringLiteral("ct"), QString::fromLatin1(ct)));
    }
}

TEST(NRRaterStoreLink, WithoutHostOrIdNothingOpens) {
    RaterFixture fixture;
    fixture.configure();
    // First the host is missing while the id is 123, then the host is back and the id is 0, so
    // each lack is tried alone.
    fixture.rater->setStoreHost({});
    UrlCatcher links;
    fixture.rater->openStoreLink(NRRater::kRatingFormCampaignTag);
    fixture.rater->setStoreHost(QStringLiteral("store.morva.example"));
    fixture.rater->setAppID(0);
    fixture.rater->openStoreLink(NRRater::kRatingFormCampaignTag);
    EXPECT_TRUE(links.opened.empty());
    EXPECT_TRUE(alertWithText(QStringLiteral("No store page is set"))) << "the missing page went untold";
    closeEveryAlert();
}

TEST(NRRaterDialogs, EachDialogOpensAFreshWindowOnItsForm) {
    RaterFixture fixture;
    fixture.configure();
    fixture.rater->showBugReportDialog();
    NRFeedbackWindowController* first = fixture.rater->feedbackWindowController();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Morva Support Center");
    EXPECT_EQ(first->categorySelectPopUp()->currentIndex(), NRFeedbackWindowController::BugReport);

    fixture.rater->showRatingDialog();
    EXPECT_NE(fixture.rater->feedbackWindowController(), first);
    EXPECT_EQ(fixture.rater->feedbackWindowController()->categorySelectPopUp()->currentIndex(),
              NRFeedbackWindowController::Rating);
}

TEST(NRRaterDialogs, TheSupportCenterOpensOverTheActiveWindowAndEscapeClosesIt) {
    RaterFixture fixture;
    fixture.configure();
    QWidget editor;
    editor.setGeometry(100, 60, 640, 500); // within the offscreen screen
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor, uitest::kStateWaitMs));
    fixture.rater->showBugReportDialog();
    NRFeedbackWindowController* window = fixture.rater->feedbackWindowController();
    ASSERT_NE(window, nullptr);
    // Frames are compared, title bars included. Two pixels are allowed on each axis because
    // QRect::center() gives whole pixels.
    const QPoint offCentre = window->frameGeometry().center() - editor.frameGeometry().center();
    EXPECT_TRUE(std::abs(offCentre.x()) <= 2 && std::abs(offCentre.y()) <= 2)
        << "not centred over the window it was asked from: off by " << offCentre.x() << "," << offCentre.y();
    // The window is still queried after Escape, so closing must hide it and not delete it.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST(NRRaterDialogs, RefusedWindowKeepsThePreviousOneOrNone) {
    RaterFixture fixture;
    fixture.configure(0);
    // No store id and never a window: every dialog message does nothing.
    fixture.rater->showRatingDialog();
    fixture.rater->showBugReportDialog();
    fixture.rater->showFeatureRequestDialog();
    fixture.rater->showContactSupportDialog();
    EXPECT_EQ(fixture.rater->feedbackWindowController(), nullptr);

    fixture.rater->setAppID(123);
    fixture.rater->showContactSupportDialog();
    NRFeedbackWindowController* previous = fixture.rater->feedbackWindowController();
    ASSERT_NE(previous, nullptr);
    // Closed but still held by the rater, which is what lets the refused request below bring it
    // back.
    previous->close();

    fixture.rater->setAppID(0);
    fixture.rater->showFeatureRequestDialog();
    // With no store id a new window is refused, yet the old one is shown again and switched to the
    // form just asked for.
    EXPECT_EQ(fixture.rater->feedbackWindowController(), previous);
    EXPECT_TRUE(previous->isVisible());
    EXPECT_EQ(previous->categorySelectPopUp()->currentIndex(), NRFeedbackWindowController::FeatureRequest);
}

} // namespace
