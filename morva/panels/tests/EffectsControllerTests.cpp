/*
 * Drives a ZBEffectsController on a live project and checks which commands it offers, how its
 * panels open and close, and which revisions its commands leave behind. The fixture builds the
 * controller on the bound project with a beep callback that just counts, and turns the validation
 * of the command table into one string of ones and zeros. Commands and panels do their work
 * through the main queue, so a test pumps it before it looks at a panel, the active revision or
 * the samples. A controller stays with the project it was built on, so a test that moves to
 * another revision needs a new pair.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/PluginEffectTags.h"
#include "morva/panels/ZBEffectsController.h"
#include "platform/dispatch/Dispatch.h"

#include <QCoreApplication>
#include <QEvent>

using namespace panels::test;

namespace {

class EffectsController : public PanelDocumentTest {
protected:
    void SetUp() override {
        PanelDocumentTest::SetUp();
        m_controller =
            std::make_shared<ZBEffectsController>(m_project, nullptr, *m_defaults, [this] { ++m_beeps; });
    }
    // A fresh project on the revision, as a new editor window has, with its own controller.
    void rebind(MorvaProject::RevisionID revision) {
        bind(revision);
        // The previous controller was made with the previous project, so its answers would not
        // follow the revision bound here.
        m_controller =
            std::make_shared<ZBEffectsController>(m_project, nullptr, *m_defaults, [this] { ++m_beeps; });
    }
    void TearDown() override {
        // The order counts: the panels go first, then the controller, then the objects Qt was
        // asked to delete later. Those deletions are posted events and no event loop runs here to
        // deliver them, so they are sent by hand before the base fixture takes the document away.
        m_controller->destroyEverything();
        m_controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PanelDocumentTest::TearDown();
    }
    // What the validation answers for each command, as one letter per command: 1 on, 0 off.
    std::string enabled() const {
        std::string answers;
        // A letter's place in the answer is the command's place in kCommands, so adding or moving
        // an entry means changing each expected string with it.
        for (const auto& [action, tag] : kCommands)
            answers += m_controller->validateAction(action, tag) ? '1' : '0';
        return answers;
    }
    std::string label(MorvaProject::RevisionID revision) const {
        return m_document->documentRevisionByID(revision).label;
    }

    // performAUEffect: stands here twice because its answer depends on the tag: on a mono document
    // tag 13 is off while tag 1 is on.
    static inline const std::vector<std::pair<std::string, int>> kCommands{
        {"swapChannels:", 0},     {"reverse:", 0},
        {"fadeInSelection:", 0},  {"fadeOutSelection:", 0},
        {"silenceSelection:", 0}, {"invertSamples:", 0},
        {"convertToMono:", 0},    {"convertToMonoMixdown:", 0},
        {"convertToStereo:", 0},  {"changeSampleRate:", 0},
        {"changeBitDepth:", 0},   {"amplify:", 0},
        {"normalize:", 0},        {"generateSineWave:", 0},
        {"insertSilence:", 0},    {"performAUEffect:", 13},
        {"performAUEffect:", 1}};

    std::shared_ptr<ZBEffectsController> m_controller;
    int m_beeps = 0;
};

TEST_F(EffectsController, ValidationFollowsTheDocumentItsChannelsSelectionsRecordingAndTheLock) {
    //                                 swap rev fi fo sil inv mono mix st rate depth amp norm sine sgen au13
    //                                 au1
    EXPECT_EQ(enabled(), "11111111011111111") << "stereo";
    m_project->setSelections({{vesk::Range(0, 100, {0})}});
    EXPECT_EQ(enabled(), "01111111011111111") << "a selection on one channel";
    // Swapping needs one selection that covers both channels. The second range names no channels
    // and so covers both, and the one-channel range beside it does not switch the command off.
    m_project->setSelections({{vesk::Range(0, 100, {0})}, {vesk::Range(200, 100)}});
    EXPECT_EQ(enabled(), "11111111011111111") << "one selection covers both channels";

    // Mono turns the channel commands round: swapping and both mono conversions go off, and
    // convertToStereo: comes on.
    rebind(revisionWithAudio(m_initial, 1000, true));
    EXPECT_EQ(enabled(), "01111100111111101") << "mono";
    // Without audio just the two generators stay on, as they bring their own samples.
    rebind(m_initial);
    EXPECT_EQ(enabled(), "00000000000001100") << "empty";

    rebind(m_audio);
    m_project->userInterfaceLocked = true;
    EXPECT_EQ(enabled(), "00000000000000000") << "locked";
    m_project->userInterfaceLocked = false;
    // Asked after the lock is released, so the refusal comes from the unlisted action and not from
    // the lock.
    EXPECT_FALSE(m_controller->validateAction("paste:"));

    // record() starts a recording on the first call and ends it on the second. Both are reported
    // through the main queue, and waiting for the second report keeps the recording from running
    // on into TearDown.
    m_project->record();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("beginRecording") == 1; }));
    EXPECT_EQ(enabled(), "00000000000000000") << "recording";
    m_project->record();
    ASSERT_TRUE(dispatch::pumpMainQueueUntil([&] { return m_listener->count("finishRecording") == 1; }));
}

TEST_F(EffectsController, OnceThePluginsAreKnownAFixedPluginItemNeedsOneForTheDocumentsChannels) {
    const auto tagsEnabled = [&] {
        std::string answers;
        for (const int tag : {1, 13, 14, 17})
            answers += m_controller->validateAction("performAUEffect:", tag) ? '1' : '0';
        return answers;
    };
    EXPECT_EQ(tagsEnabled(), "1111") << "not known yet: the command itself reports what is missing";
    // A stereo delay and a mono sample delay installed, no reverb.
    setKnownPlugins(std::vector<vesk::AudioComponentDescription>{
        {"http://drobilla.net/plugins/mda/Delay", vesk::AudioComponentType::Effect, 2, 2},
        {"http://gareus.org/oss/lv2/nodelay", vesk::AudioComponentType::Effect, 1, 1}});
    // A plug-in counts when its channels match the document's: the two-channel delay serves tag 1
    // here, and after the change to mono the one-channel delay serves tag 14 instead.
    EXPECT_EQ(tagsEnabled(), "1000") << "stereo";
    rebind(revisionWithAudio(m_initial, 1000, true));
    EXPECT_EQ(tagsEnabled(), "0010") << "mono";
    setKnownPlugins(std::nullopt);
}

TEST_F(EffectsController, ACommandWhosePanelIsOpenBringsItForwardAndCancelChangesNothing) {
    const auto before = folderDigest(bundlePath());
    m_controller->amplify();
    pumpMainQueue();
    ZBAmplifyPanelController* panel = m_controller->amplifyPanelController();
    ASSERT_TRUE(panel && panel->window() && panel->window()->isVisible());
    m_controller->amplify();
    pumpMainQueue();
    EXPECT_EQ(m_controller->amplifyPanelController(), panel) << "no second panel of one kind";
    panel->cancelOperation();
    // Cancelling makes the controller drop the panel, so the pointer taken above is not used
    // again.
    EXPECT_EQ(m_controller->amplifyPanelController(), nullptr);

    for (void (ZBEffectsController::*open)() :
         {&ZBEffectsController::normalize, &ZBEffectsController::changeSampleRate,
          &ZBEffectsController::changeBitDepth, &ZBEffectsController::generateSineWave,
          &ZBEffectsController::insertSilence}) {
        (m_controller.get()->*open)();
        pumpMainQueue();
    }
    m_controller->normalizePanelController()->cancelOperation();
    m_controller->sampleRatePanelController()->cancelOperation();
    m_controller->bitDepthPanelController()->cancelOperation();
    m_controller->sineGeneratorController()->cancelOperation();
    // This panel is closed through its window rather than cancelled, and the controller has to
    // forget it just the same.
    m_controller->silenceGeneratorController()->window()->close();
    pumpUntilIdle();
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(folderDigest(bundlePath()), before);
    EXPECT_EQ(m_controller->silenceGeneratorController(), nullptr);
}

// A conversion's revision becomes the active one only after the document ended the operation (and
// the window's lock with it): a mixdown chosen in between ran on the converted revision and failed
// with "channelcount != 2", the undo before it being overtaken.
TEST_F(EffectsController, NothingIsOfferedWhileAConversionRunsAndAConversionUndoneConvertsAgain) {
    const auto before = samples(m_audio);
    m_controller->convertToMono();
    // Nothing has pumped the main queue since the command began, so its end cannot have arrived
    // and everything must still be off.
    EXPECT_EQ(enabled(), std::string(kCommands.size(), '0')) << "while it runs";
    pumpUntilIdle();
    ASSERT_EQ(m_project->workingFormat().channelCount, 1);
    m_project->undo();
    pumpMainQueue();
    ASSERT_EQ(m_project->activeRevisionID(), m_audio);
    ASSERT_TRUE(m_controller->validateAction("convertToMonoMixdown:", 0));
    m_controller->convertToMonoMixdown();
    pumpUntilIdle();
    EXPECT_EQ(m_listener->count("error(57)"), 0);
    const auto mixed = m_project->activeRevisionID();
    EXPECT_EQ(label(mixed), "Convert To Mono [Mixdown]");
    const auto after = samples(mixed);
    ASSERT_EQ(after.size(), 1u);
    // The mixdown adds the channels without halving them: 0.2 and 0.3 give 0.5.
    EXPECT_FLOAT_EQ(after[0][1000], before[0][1000] + before[1][1000]);
}

TEST_F(EffectsController, AmplifyApplyIsOneStepNamedAmplifyAtTheGainTheFieldShows) {
    m_project->selectAll();
    const auto before = samples(m_audio);
    m_controller->amplify();
    pumpMainQueue();
    ZBAmplifyPanelController& panel = *m_controller->amplifyPanelController();
    panel.dbTextField()->setText("-6.0");
    // The edit handler is called by hand so that apply() works with the text just set.
    panel.controlTextDidChange();
    panel.apply();
    pumpUntilIdle();
    const auto amplified = m_project->activeRevisionID();
    ASSERT_NE(amplified, m_audio) << ::testing::PrintToString(m_listener->events());
    EXPECT_EQ(label(amplified), "Amplify");
    const auto after = samples(amplified);
    // -6 dB is a factor of 10^(-6/20), about 0.50119, so a sample of 0.4 becomes about 0.2005.
    EXPECT_NEAR(after[0][1000] / before[0][1000], 0.50119f, 1e-4);
}

TEST_F(EffectsController, GeneratorsTurnSecondsIntoFramesAndASilenceOfNoFramesBeeps) {
    const vesk::Int64 length = m_document->lengthInFrames(m_audio);
    m_controller->insertSilence();
    pumpMainQueue();
    auto* silence = m_controller->silenceGeneratorController();
    // At 44100 frames a second this is 0.441 of a frame, which comes to none: one beep and no new
    // revision.
    silence->durationTextField()->setText("0.00001");
    silence->apply();
    pumpUntilIdle();
    EXPECT_EQ(m_beeps, 1);
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);

    m_controller->generateSineWave();
    pumpMainQueue();
    auto* sine = m_controller->sineGeneratorController();
    sine->durationTextField()->setText("0.4");
    sine->locationModePopUp()->setSelectedItemIndex(2); // at the end
    sine->apply();
    pumpUntilIdle();
    const auto generated = m_project->activeRevisionID();
    ASSERT_NE(generated, m_audio);
    // 0.4 seconds at 44100 frames a second are 17640 frames.
    EXPECT_EQ(m_document->lengthInFrames(generated), length + 17640);
    EXPECT_EQ(label(generated), "Apply Generate Sine Wave");
    // The old last sample is still at its old index, so the wave was put after the audio and not
    // before or over it.
    EXPECT_EQ(samples(generated)[0][size_t(length - 1)], samples(m_audio)[0][size_t(length - 1)]);
}

} // namespace
