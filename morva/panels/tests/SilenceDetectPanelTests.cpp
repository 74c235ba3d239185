/*
 * Tests the silence detection panel from the pure range transform up to markers in a real
 * document. The detector runs off the main thread and its result comes back through the main
 * queue, so the tests pump that queue until the recording delegate has heard what they wait for.
 * Replacing the detector lets a test hold a detection back and choose the order in which runs
 * finish. The panel reports to its delegate and leaves the adding of markers to it. Detections
 * that are outdated, forbidden during recording or longer-lived than their panel are each covered.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "morva/panels/SilenceRangeTransform.h"
#include "morva/panels/ZBSilenceDetectPanelController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "testsupport/ReleaseWitness.h"
#include "vesk/dsp/AudioGenerator.h"

#include <atomic>
#include <future>
#include <thread>

using namespace panels::test;
using vesk::Range;

namespace {

TEST(SilenceRangeTransform, EachModeTurnsTheSilencesIntoItsRanges) {
    struct Case {
        const char* name;
        std::vector<Range> silences;
        int32_t mode;
        std::vector<Range> expected;
    };
    // A Range is a start and a length. Inverting {100, 50} and {400, 100} gives 0 to 100, then 150
    // to 400, a length of 250; nothing follows the last silence, as the function is not told where
    // the audio ends. A silence at 0 leaves no empty range before it, so that list starts at 80.
    // Dropping takes the start plus half the length in whole numbers, 1000 + 501 / 2 = 1250, with
    // length 0, and keeps the input order.
    const std::vector<Case> cases{
        {"mark keeps them", {{100, 50}, {400, 100}}, kSilenceModeMark, {{100, 50}, {400, 100}}},
        {"invert gives the audio between",
         {{100, 50}, {400, 100}},
         kSilenceModeInvert,
         {{0, 100}, {150, 250}}},
        {"invert skips a silence at the start", {{0, 80}, {400, 100}}, kSilenceModeInvert, {{80, 320}}},
        {"invert of nothing is nothing", {}, kSilenceModeInvert, {}},
        {"drop gives the middles", {{1000, 501}, {0, 1}}, kSilenceModeDrop, {{1250, 0}, {0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transformedSilences(c.silences, c.mode), c.expected) << c.name;
}

// The marker controller's side: writes down every callback and the ranges it was given.
class DetectorDelegate : public ZBSilenceDetectorPanelDelegate {
public:
    void silenceDetectorPanelDidShowWindow(ZBSilenceDetectPanelController*) override {
        calls.push_back("show");
    }
    void silenceDetectorPanelDidCloseWindow(ZBSilenceDetectPanelController*) override {
        calls.push_back("close");
    }
    void silenceDetectorPanelDidDetectRanges(ZBSilenceDetectPanelController* panel) override {
        calls.push_back("detected");
        // Copied during the callback, so a test can compare what was reported then with what the
        // panel answers later.
        ranges = panel->detectedRanges();
    }
    void silenceDetectorPanelDidApply(ZBSilenceDetectPanelController* panel) override {
        calls.push_back("apply");
        // Tests that just record leave this empty, and calling an empty std::function would throw.
        if (onApply) onApply(*panel);
    }

    std::vector<std::string> calls;
    std::vector<Range> ranges;
    std::function<void(ZBSilenceDetectPanelController&)> onApply;
};

class SilenceDetectPanel : public PanelDocumentTest {
protected:
    // The delegate is set before the window is shown, or the "show" call would be missed. The
    // caller owns the panel and so decides when it is destroyed.
    std::unique_ptr<ZBSilenceDetectPanelController> shown() {
        auto panel = std::make_unique<ZBSilenceDetectPanelController>(m_project);
        panel->setDelegate(m_delegate);
        panel->showWindow();
        return panel;
    }
    // Counts from the last time the list was cleared, so the second detection of a test is awaited
    // with 2, not 1. The ASSERT returns from this helper alone; a timeout is recorded as a failure
    // and the calling test carries on.
    void waitForDetections(size_t count) {
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] {
            return size_t(std::count(m_delegate->calls.begin(), m_delegate->calls.end(), "detected")) >=
                   count;
        }));
    }

    std::shared_ptr<DetectorDelegate> m_delegate = std::make_shared<DetectorDelegate>();
};

TEST_F(SilenceDetectPanel, TheSliderTitlesShowDecibelsAndSeconds) {
    auto panel = shown();
    // The formatter takes the slider's position and its transformed value; the same number serves
    // for both here.
    const auto thresholdTitle = [&](float position) {
        return panel->thresholdSlider()->valueTitleFormatter()(position, position);
    };
    EXPECT_EQ(thresholdTitle(0), "-inf db");
    EXPECT_EQ(thresholdTitle(1), "0.00 db");
    // 20 * log10(0.5) is -6.02. Position 0 has no finite logarithm, hence "-inf" above.
    EXPECT_EQ(thresholdTitle(0.5f), "-6.02 db");
    panel->timeSlider()->setFloatValue(1.0f);
    // The slider runs from 0 to 1, and its full travel stands for three seconds.
    EXPECT_EQ(panel->timeSlider()->transformedValue(), 3.0f);
    EXPECT_EQ(panel->timeSlider()->valueTitleFormatter()(1.0f, 3.0f), "3.00 sec");
    saveWindowSnapshot(*panel->window(), "silence-detect-panel");
}

TEST_F(SilenceDetectPanel, TheSliderValueTitlesFitInsideTheirSliders) {
    for (const int64_t style : {0, 1}) {
        NRUIColor::switchUIStyle(style);
        auto panel = shown();
        for (NRUISlider* slider : {panel->thresholdSlider(), panel->timeSlider()}) {
            for (const uint64_t state : {NRUISlider::kStateHover, NRUISlider::kStateActive}) {
                SCOPED_TRACE(testing::Message() << "style " << style << " state " << state);
                slider->setState(state);
                // Displayed before measuring, so that the title's frame belongs to the state just
                // set.
                uitest::display(*slider);
                const QRectF title = slider->valueTextLayer()->frame();
                EXPECT_TRUE(slider->bounds().contains(title))
                    << "title at " << title.y() << " + " << title.height() << " in " << slider->height();
            }
        }
        // The pointer rests on the threshold slider, as when its title shows.
        panel->timeSlider()->setState(NRUISlider::kStateNormal);
        panel->thresholdSlider()->setState(NRUISlider::kStateHover);
        saveWindowSnapshot(*panel->window(), style == 1 ? "silence-detect-panel-value-light"
                                                        : "silence-detect-panel-value-dark");
    }
    // Puts the dark style back for the tests that follow.
    NRUIColor::switchUIStyle(0);
}

TEST_F(SilenceDetectPanel, AnOlderDetectionFinishingLastIsDroppedAndAModeChangeDetectsAgain) {
    auto panel = shown();
    std::promise<void> releaseFirst;
    // A shared_future can be copied into the detector; a plain future cannot.
    std::shared_future<void> first = releaseFirst.get_future().share();
    // Atomic because the detector changes them on its own thread while the pump's condition reads
    // them on the main one.
    std::atomic<int> started{0}, finished{0};
    panel->setDetector([&, first](const std::shared_ptr<const vesk::WaveDocument>&,
                                  vesk::WaveDocumentRevisionID, double,
                                  double) -> Result<std::vector<Range>> {
        const int number = ++started;
        // Blocks the first run until the test releases it. Were this on the main thread, the pump
        // below could not go on.
        if (number == 1) first.wait();
        ++finished;
        // The run's number goes into the start, 1000, 2000 or 3000, so a result tells which
        // detection it came from.
        return std::vector<Range>{{Range(number * 1000, 100)}};
    });
    panel->detect();
    // Waits until run 1 is under way; otherwise the second call might be numbered first and the
    // wrong run would be held back.
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return started == 1; }));
    panel->detect();
    waitForDetections(1);
    EXPECT_EQ(m_delegate->ranges, (std::vector<Range>{{2000, 100}}));

    releaseFirst.set_value();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return finished == 2; }));
    pumpMainQueue();
    // Run 1 has finished last, yet its {1000, 100} reaches neither the delegate nor the panel's
    // own ranges: the newest request counts, not the newest result.
    EXPECT_EQ(std::count(m_delegate->calls.begin(), m_delegate->calls.end(), "detected"), 1);
    EXPECT_EQ(panel->detectedRanges(), (std::vector<Range>{{2000, 100}}));

    panel->detectModeDidChange(panel->modeDropButton());
    waitForDetections(2);
    EXPECT_EQ(started, 3) << "the mode change ran the detection again";
    EXPECT_EQ(panel->detectionMode(), kSilenceModeDrop);
    EXPECT_FALSE(panel->modeMarkButton()->isOn());
    // Run 3 finds {3000, 100}, and drop mode turns it into its middle, 3000 + 50, with no length.
    EXPECT_EQ(m_delegate->ranges, (std::vector<Range>{{3050, 0}}));
}

TEST_F(SilenceDetectPanel, ApplyAddsMarkersForTheRealDetectionAndCancelChangesNothing) {
    const auto before = folderDigest(bundlePath());
    {
        // The block destroys this panel before the second half of the test opens another.
        auto panel = shown();
        panel->detect();
        waitForDetections(1);
        panel->cancelOperation();
    }
    pumpUntilIdle();
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "detected", "close"}));
    EXPECT_EQ(folderDigest(bundlePath()), before);

    // Cleared so that the next wait for one detection does not count the one above.
    m_delegate->calls.clear();
    // The markers are added here, on the delegate's side, from the ranges the panel holds when it
    // reports the apply.
    m_delegate->onApply = [&](ZBSilenceDetectPanelController& panel) {
        m_project->addMarkersForRanges(panel.detectedRanges());
    };
    // Two seconds of silence before the staircase.
    m_project->applyGeneratorAtPosition(std::make_shared<vesk::generators::SilenceGenerator>(), 0, 88200,
                                        vesk::WaveDocument::GeneratorWriteModeInsert);
    pumpUntilIdle();
    auto panel = shown();
    panel->detect();
    waitForDetections(1);
    const std::vector<Range> ranges = panel->detectedRanges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].begin(), 0);
    // A lower bound: 88200 samples are the two seconds at 44100 Hz, and the silence found may run
    // on into what follows.
    EXPECT_GE(ranges[0].length(), 88200);
    panel->apply();
    pumpUntilIdle();
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "detected", "apply", "close"}));
    EXPECT_EQ(m_document->markers(m_project->activeRevisionID()).size(), markers().size() + ranges.size());
}

TEST_F(SilenceDetectPanel, WhileRecordingDetectAndApplyDoNothingAndTheControlsAreOff) {
    auto panel = shown();
    // The same call starts a recording and, further down, ends it.
    m_project->record();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("beginRecording") == 1; }));
    pumpMainQueue();
    EXPECT_FALSE(panel->detectButton()->isEnabled());
    EXPECT_FALSE(panel->applyButton()->isEnabled());
    EXPECT_FALSE(panel->modeDropButton()->isEnabled());
    std::atomic<int> started{0};
    // Counts runs, so a detection that did start would be seen even if its result were dropped.
    panel->setDetector([&](const std::shared_ptr<const vesk::WaveDocument>&, vesk::WaveDocumentRevisionID,
                           double, double) -> Result<std::vector<Range>> {
        ++started;
        return std::vector<Range>{};
    });
    panel->detect();
    panel->apply();
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show"}));
    // Apply normally closes the window, so a visible one shows that the call was turned away.
    EXPECT_TRUE(panel->window()->isVisible());

    m_project->record();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("finishRecording") == 1; }));
    pumpMainQueue();
    EXPECT_TRUE(panel->detectButton()->isEnabled());
    // Checked after the recording has ended and the queue was pumped, so that a detection merely
    // put off until then would be counted too.
    EXPECT_EQ(started, 0);
}

// A detection that outlives its panel and window holds the document last: it lets go of it on the
// main thread, whose object it is, failed or not.
TEST_F(SilenceDetectPanel, ADetectionThatOutlivesItsWindowLetsTheDocumentGoOnTheMainThread) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a failed detection" : "a detection");
        testsupport::ReleaseWitness release;
        auto project = std::make_shared<MorvaProject>();
        // The project gets the document through the witness, which notes when the last holder lets
        // go and on which thread.
        project->init(release.witness(m_document));
        project->setActiveRevisionID(m_audio);
        auto panel = std::make_unique<ZBSilenceDetectPanelController>(project);
        std::promise<void> proceed;
        std::atomic<bool> started{false};
        panel->setDetector([&, held = proceed.get_future().share()](
                               const std::shared_ptr<const vesk::WaveDocument>&, vesk::WaveDocumentRevisionID,
                               double, double) -> Result<std::vector<Range>> {
            started = true;
            held.wait();
            if (fails) return pxo::Error(1, "test", "no detection");
            return std::vector<Range>{};
        });
        panel->detect();
        // The detection must be running, and so holding the document, before the panel and project
        // are taken away.
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return started.load(); }));
        panel.reset(); // the window closes with its panel and project
        project->deinit();
        project.reset();
        pumpMainQueue();
        // With the panel and project gone, the blocked detection is what keeps the document alive.
        ASSERT_FALSE(release.released());

        proceed.set_value();
        // The detector refers to this loop's locals, so the loop must not go round before it is
        // done with them; waiting for the release sees to that.
        ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return release.released(); }));
        EXPECT_EQ(release.releasingThread(), std::this_thread::get_id());
    }
}

} // namespace
