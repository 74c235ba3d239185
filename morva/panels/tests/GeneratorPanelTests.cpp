/*
 * Drives the silence and sine generator panels through their fields, pop-ups, steppers and
 * buttons, and checks what they report, store and draw. GeneratorPanels hands GeneratorDelegate
 * the same defaults store the panels use, so a callback can read that store at the moment Apply
 * arrives. A panel reads its controls when asked for a value, so a test loads the form with
 * contentView() or showWindow(), sets a control and then queries the panel. After setText() from
 * code the tests call updateMessageLine() themselves before looking at the message or the Apply
 * button.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/GeneratorModes.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/ZBSilenceGeneratorPanelController.h"
#include "morva/panels/ZBSineWaveGeneratorPanelController.h"

#include <QTest>

using namespace panels::test;
using namespace MorvaDefaultsKeys;

namespace {

// The effects controller's side of both panels: writes down every callback, and what the stored
// duration was when Apply came, which tells whether the panel saved before or after.
class GeneratorDelegate : public ZBSilenceGeneratorPanelControllerDelegate,
                          public ZBSineWaveGeneratorPanelControllerDelegate {
public:
    // Keeps a reference, so the defaults store has to outlive the delegate.
    explicit GeneratorDelegate(foundation::UserDefaults& defaults) : m_defaults(defaults) {}

    void silenceGeneratorPanelControllerDidShowWindow(ZBSilenceGeneratorPanelController* panel) override {
        // The string records whether a panel pointer came with the callback. The sequences
        // expected below say plain "show" and "close", so they also require these two callbacks to
        // pass null.
        calls.push_back(panel ? "show(panel)" : "show");
    }
    void silenceGeneratorPanelControllerDidCloseWindow(ZBSilenceGeneratorPanelController* panel) override {
        calls.push_back(panel ? "close(panel)" : "close");
    }
    void silenceGeneratorPanelControllerDidApply(ZBSilenceGeneratorPanelController* panel) override {
        calls.push_back("apply");
        // Read inside the callback, because afterwards both panels have saved and the order can no
        // longer be told. A stored 1 next to a panel value of 0.4 means the panel had not saved
        // yet.
        storedAtApply = m_defaults.floatForKey(kSilenceGeneratorDuration);
        durationAtApply = panel->silenceDuration();
    }
    void silenceGeneratorPanelControllerDidCancel(ZBSilenceGeneratorPanelController*) override {
        calls.push_back("cancel");
    }
    void sinewaveGeneratorPanelControllerDidShowWindow(ZBSineWaveGeneratorPanelController* panel) override {
        calls.push_back(panel ? "show(panel)" : "show");
    }
    void sinewaveGeneratorPanelControllerDidCloseWindow(ZBSineWaveGeneratorPanelController* panel) override {
        calls.push_back(panel ? "close(panel)" : "close");
    }
    void sinewaveGeneratorPanelControllerDidApply(ZBSineWaveGeneratorPanelController* panel) override {
        calls.push_back("apply");
        storedAtApply = m_defaults.floatForKey(kSineGeneratorDuration);
        durationAtApply = panel->duration();
    }
    void sinewaveGeneratorPanelControllerDidCancel(ZBSineWaveGeneratorPanelController*) override {
        calls.push_back("cancel");
    }

    std::vector<std::string> calls;
    // Zero differs from the values the tests expect here (1, 0.4 and 2.5), so an Apply that never
    // arrived cannot pass for one that did.
    float storedAtApply = 0, durationAtApply = 0;

private:
    foundation::UserDefaults& m_defaults;
};

// A click on a stepper's arrow, and the action it posts.
void clickArrow(NRUIButton* arrow) {
    // A fixed point in the arrow's own coordinates.
    mouse::click(*arrow, {7, 6});
    // The click only posts the action. Without this turn of the event loop the caller would read
    // the field before the step has been made.
    QCoreApplication::processEvents();
}

class GeneratorPanels : public DefaultsTest {
protected:
    // The initializer dereferences m_defaults while the fixture is being constructed. That works
    // because base members exist before derived ones, so DefaultsTest has to fill m_defaults
    // during construction and not in SetUp().
    std::shared_ptr<GeneratorDelegate> m_delegate = std::make_shared<GeneratorDelegate>(*m_defaults);
};

TEST_F(GeneratorPanels, ThePopUpsMapToTheModesAndAnItemOutsideLogsAndFallsBack) {
    ZBSilenceGeneratorPanelController panel(*m_defaults);
    // Loads the form without showing a window. The pop-ups get their items and selection here; the
    // two panels further down skip this step on purpose.
    panel.contentView();
    EXPECT_EQ(panel.generatorWriteMode(), 0) << "a fresh installation inserts";
    EXPECT_EQ(panel.generatorLocationMode(), kGeneratorAtCursor);
    // Listed in the order of the pop-up's items: item 0 is at the cursor, 1 at the start, 2 at the
    // end and 3 around. Reordering the menu means reordering this list.
    const std::vector<int32_t> locations{kGeneratorAtCursor, kGeneratorAtStart, kGeneratorAtEnd,
                                         kGeneratorAround};
    for (int item = 0; item < 4; ++item) {
        panel.locationModePopUp()->setSelectedItemIndex(item);
        EXPECT_EQ(panel.generatorLocationMode(), locations[size_t(item)]) << item;
    }
    panel.writeModePopUp()->setSelectedItemIndex(1);
    EXPECT_EQ(panel.generatorWriteMode(), 1);

    // A panel whose form never loaded has no selection.
    ZBSilenceGeneratorPanelController silence(*m_defaults);
    // The second argument is the sample rate, which sets the highest frequency the panel accepts.
    ZBSineWaveGeneratorPanelController sine(*m_defaults, 44100);
    ::testing::internal::CaptureStderr();
    // With nothing selected, the write mode falls back to 0 and the location mode to 3, and each
    // of the four calls logs its own warning. The calls have to stay between the start of the
    // capture and the read of the log.
    EXPECT_EQ(silence.generatorWriteMode(), 0);
    EXPECT_EQ(silence.generatorLocationMode(), 3);
    EXPECT_EQ(sine.generatorWriteMode(), 0);
    EXPECT_EQ(sine.generatorLocationMode(), 3);
    // The valid items are 0 to 3, so 4 is the first one past the end. The second argument is the
    // text that goes to the log, which is why the list below looks for it.
    EXPECT_EQ(generatorLocationModeForItem(4, "past the end"), 3);
    // Ends the capture as well as returning the text, so it comes once, after the last call that
    // should warn.
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The warnings are searched for as exact text, class and method names included, so rewording
    // one in a panel means changing it here too.
    for (const char* warning : {"Warning: ZBSilenceGeneratorPanelController::generatorWriteMode - "
                                "writeModePopUp has an invalid index "
                                "selected!",
                                "Warning: ZBSilenceGeneratorPanelController::generatorLocationMode - "
                                "locationModePopUp has an invalid "
                                "index selected!",
                                "Warning: ZBSineWaveGeneratorPanelController::generatorWriteMode - "
                                "writeModePopUp has an invalid index "
                                "selected!",
                                "Warning: ZBSineGeneratorPanelController::generatorLocationMode - "
                                "locationModePopUp has an invalid index "
                                "selected!",
                                "past the end"})
        EXPECT_NE(log.find(warning), std::string::npos) << warning;
}

// The amplitude field holds decibels and amplitude() returns 10^(dB/20). The registered -3 dB
// gives 0.708, -6 gives 0.501 and 0 gives 1.
TEST_F(GeneratorPanels, TheSineFieldsGiveLinearAmplitudeFromTheRegisteredDefaults) {
    ZBSineWaveGeneratorPanelController panel(*m_defaults, 44100);
    panel.showWindow();
    EXPECT_EQ(panel.duration(), 1.0f);
    EXPECT_EQ(panel.frequency(), 50.0f);
    EXPECT_NEAR(panel.amplitude(), 0.708f, 1e-3);
    for (const auto& [db, linear] : std::vector<std::pair<QString, float>>{{"-6", 0.501f}, {"0", 1.0f}}) {
        // No handler is called after setText(): amplitude() has to convert the field's present
        // text and not a value cached when the window opened.
        panel.amplitudeTextField()->setText(db);
        EXPECT_NEAR(panel.amplitude(), linear, 1e-3) << db.toStdString();
    }
    saveWindowSnapshot(*panel.window(), "sine-generator-panel");
}

TEST_F(GeneratorPanels, NoEmptyBandBetweenTheLastRowAndTheButtons) {
    // Style 0 is the dark look and 1 the light one, as the snapshot names below show.
    for (const int64_t style : {0, 1}) {
        // Switched before the panels are constructed, so both are built and laid out under the
        // style being measured.
        NRUIColor::switchUIStyle(style);
        ZBSineWaveGeneratorPanelController sine(*m_defaults, 44100);
        ZBSilenceGeneratorPanelController silence(*m_defaults);
        // The casts give both addresses the common base type; a braced list of two different
        // pointer types would not compile.
        for (GeneratorPanel* panel :
             {static_cast<GeneratorPanel*>(&sine), static_cast<GeneratorPanel*>(&silence)}) {
            panel->showWindow();
            // Room for the message line (18 points) and a little air: y grows upwards.
            const double gap =
                panel->locationModePopUp()->frame().y() - panel->applyButton()->frame().bottom();
            // With y growing upwards, the pop-up's frame().y() is its lower edge. The limit of 36
            // is the 18 points of the message line plus another 18 of air. The window title in the
            // failure text tells which panel broke it.
            EXPECT_LE(gap, 36) << panel->window()->windowTitle().toStdString();
        }
        saveWindowSnapshot(*sine.window(), style == 1 ? "sine-generator-light" : "sine-generator-dark");
    }
    // The style is set through a static call and outlives the panels, so it is put back to 0 for
    // the tests that run after this one.
    NRUIColor::switchUIStyle(0);
}

TEST_F(GeneratorPanels, EntriesThatCannotBeGeneratedShowTheirMessageAndKeepApplyOff) {
    ZBSineWaveGeneratorPanelController panel(*m_defaults, 44100);
    panel.setDelegate(m_delegate);
    panel.showWindow();
    // An empty message marks an entry that has to be accepted with Apply enabled.
    struct Case {
        NRUITextField* field;
        QString typed;
        QString message;
    };
    const QString duration = "Enter a duration greater than 0 seconds.";
    // The upper limit is half the sample rate: 44100 / 2 = 22050.
    const QString frequency = "Enter a frequency from 1 to 22050 Hz.";
    const QString amplitude = "Enter an amplitude from -120 to 0 dB.";
    // The cases sit on both sides of the limits. A duration of 86400 s passes and 86400.5 does
    // not, with the same message as for zero; 22050 Hz and -120 dB are still inside their ranges,
    // while 22050.1 and -120.5 are outside. Text that is no number and an empty field count as bad
    // entries too.
    const std::vector<Case> cases{
        {panel.durationTextField(), "0", duration},     {panel.durationTextField(), "-2", duration},
        {panel.durationTextField(), "abc", duration},   {panel.durationTextField(), "86400.5", duration},
        {panel.durationTextField(), "86400", ""},       {panel.durationTextField(), "0.00001", ""},
        {panel.frequencyTextField(), "0.5", frequency}, {panel.frequencyTextField(), "22050.1", frequency},
        {panel.frequencyTextField(), "", frequency},    {panel.frequencyTextField(), "22050", ""},
        {panel.amplitudeTextField(), "0.1", amplitude}, {panel.amplitudeTextField(), "-120.5", amplitude},
        {panel.amplitudeTextField(), "-120", ""},       {panel.amplitudeTextField(), "-3", ""},
    };
    for (const Case& c : cases) {
        // The good text is put back at the end of the round, so one field at a time is wrong and
        // the message can be traced to it.
        const QString kept = c.field->text();
        c.field->setText(c.typed);
        panel.updateMessageLine();
        EXPECT_EQ(panel.messageLine()->message(), c.message) << c.typed.toStdString();
        EXPECT_EQ(panel.applyButton()->isEnabled(), c.message.isEmpty()) << c.typed.toStdString();
        if (!c.message.isEmpty()) {
            if (c.field == panel.durationTextField())
                saveWindowSnapshot(*panel.window(), "sine-generator-message");
            // Calls the method directly, past the disabled button, so the panel itself has to
            // refuse. The list staying at the first "show" proves that neither an apply nor a
            // close was sent.
            panel.apply();
            EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show"})) << c.typed.toStdString();
        }
        c.field->setText(kept);
    }
    // A second rate shows that the limit is computed: 8000 / 2 = 4000, so 4001 is refused and the
    // message names 4000.
    ZBSineWaveGeneratorPanelController slow(*m_defaults, 8000);
    slow.contentView();
    slow.frequencyTextField()->setText("4001");
    slow.updateMessageLine();
    EXPECT_EQ(slow.messageLine()->message(), "Enter a frequency from 1 to 4000 Hz.");
}

TEST_F(GeneratorPanels, CancelAndTheCloseBoxStoreNothingAndApplySavesOnEitherSideOfTheDelegate) {
    {
        // The panel lives in its own block and is gone before the next one opens, while the
        // delegate and its list of calls carry on.
        ZBSilenceGeneratorPanelController panel(*m_defaults);
        panel.setDelegate(m_delegate);
        panel.showWindow();
        saveWindowSnapshot(*panel.window(), "silence-generator-panel");
        panel.durationTextField()->setText("7");
        panel.locationModePopUp()->setSelectedItemIndex(2);
        panel.cancelOperation();
        panel.showWindow();
        panel.durationTextField()->setText("8");
        // The close box sends "close" alone; cancelOperation() above sends "cancel" and then
        // "close".
        panel.window()->close();
    }
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "cancel", "close", "show", "close"}));
    // Looks at the defaults as the next start of the program would find them, so the check covers
    // what was really written and not what this store holds in memory.
    auto next = m_private.nextStart();
    EXPECT_EQ(next->floatForKey(kSilenceGeneratorDuration), 1.0f);
    EXPECT_EQ(next->integerForKey(kSilenceGeneratorLocationMode), 0);

    m_delegate->calls.clear();
    ZBSilenceGeneratorPanelController silence(*m_defaults);
    silence.setDelegate(m_delegate);
    silence.showWindow();
    // The typed 7 and 8 are gone and the registered 1 is back, written without decimals.
    EXPECT_EQ(silence.durationTextField()->text(), "1") << "reopening shows the stored values";
    silence.durationTextField()->setText("0.4");
    silence.locationModePopUp()->setSelectedItemIndex(2);
    silence.apply();
    // The panel already reports 0.4 while the store still holds 1, so this delegate must take the
    // duration from the panel and not from the defaults.
    EXPECT_EQ(m_delegate->storedAtApply, 1.0f) << "the silence panel saves after telling";
    EXPECT_EQ(m_delegate->durationAtApply, 0.4f);
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "apply", "close"}));

    ZBSineWaveGeneratorPanelController sine(*m_defaults, 44100);
    sine.setDelegate(m_delegate);
    sine.showWindow();
    sine.durationTextField()->setText("2.5");
    sine.apply();
    // Here the order is reversed: the store already holds 2.5 when the callback comes.
    EXPECT_EQ(m_delegate->storedAtApply, 2.5f) << "the sine panel saves before telling";

    next = m_private.nextStart();
    // Whatever the order around the callback, both panels have saved by the time apply() returns.
    EXPECT_EQ(next->floatForKey(kSilenceGeneratorDuration), 0.4f);
    EXPECT_EQ(next->integerForKey(kSilenceGeneratorLocationMode), 2);
    EXPECT_EQ(next->floatForKey(kSineGeneratorDuration), 2.5f);
}

} // namespace

TEST_F(GeneratorPanels, SteppersStartFromTheFieldAndStepWholeIncrementsWithinTheirRange) {
    ZBSineWaveGeneratorPanelController panel(*m_defaults, 8000);
    panel.setDelegate(m_delegate);
    panel.showWindow();
    // Read before anything is typed, so the steppers must have been set when the window was shown.
    EXPECT_EQ(panel.durationStepper()->value(), 1.0) << "each stepper takes its field's stored value";
    EXPECT_EQ(panel.frequencyStepper()->value(), 50.0);
    EXPECT_EQ(panel.amplitudeStepper()->value(), -3.0);

    struct Case {
        NRUITextField* field;
        FieldStepper* stepper;
        QString typed;
        bool up;
        QString shown;
    };
    // The cases run in order on one panel and lean on each other. A step goes to the next whole
    // number, so 2.37 becomes 3 or 2, and it stops at the range's ends: 4000 Hz (half of 8000), 1
    // Hz and 0 dB. In the last case "abc" gives no number to start from, so the stepper goes on
    // from the -7 of the case before and shows -6.
    const std::vector<Case> cases{
        {panel.durationTextField(), panel.durationStepper(), "2.37", true, "3"},
        {panel.durationTextField(), panel.durationStepper(), "2.37", false, "2"},
        {panel.durationTextField(), panel.durationStepper(), "0.4", false, "0"},
        {panel.frequencyTextField(), panel.frequencyStepper(), "3995", true, "4000"},
        {panel.frequencyTextField(), panel.frequencyStepper(), "4000", true, "4000"},
        {panel.frequencyTextField(), panel.frequencyStepper(), "5", false, "1"},
        {panel.amplitudeTextField(), panel.amplitudeStepper(), "0", true, "0"},
        {panel.amplitudeTextField(), panel.amplitudeStepper(), "-6", false, "-7"},
        {panel.amplitudeTextField(), panel.amplitudeStepper(), "abc", true, "-6"},
    };
    for (const Case& c : cases) {
        c.field->setFocus();
        // Selecting the old text makes the typed keys replace it instead of being added to it.
        c.field->selectAll();
        QTest::keyClicks(c.field, c.typed);
        clickArrow(c.up ? c.stepper->upButton() : c.stepper->downButton());
        EXPECT_EQ(c.field->text(), c.shown) << c.typed.toStdString();
    }
    panel.updateMessageLine();
    // The duration field still holds the 0 left by the third case, since the later cases touch the
    // other two fields.
    EXPECT_EQ(panel.messageLine()->message(), "Enter a duration greater than 0 seconds.")
        << "a step onto 0 s shows the message at once";
    // One step from 0 to 1 has to clear the message by itself; updateMessageLine() is not called
    // again before the check.
    clickArrow(panel.durationStepper()->upButton());
    EXPECT_TRUE(panel.messageLine()->message().isEmpty());
    EXPECT_EQ(panel.duration(), 1.0f);
    saveWindowSnapshot(*panel.window(), "sine-generator-steppers");
}
