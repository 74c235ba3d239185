// The effect panel and the generic view of a plug-in's controls, over the installed example, mda
// and guitarix plug-ins on a real document; the effects controller's side is a delegate that
// writes down what it hears.
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/DialogStartFolder.h"
#include "morva/panels/PluginControlScale.h"
#include "morva/panels/PluginGenericView.h"
#include "morva/panels/ZBAUEffectPanelController.h"
#include "morva/panels/ZBAUHostView.h"
#include "platform/plugins/PluginWorld.h"
#include "platform/plugins/tests/Lv2TestPlugins.h"
#include "testsupport/RunSkip.h"
#include "testsupport/TempDir.h"
#include "vesk/foundation/AUCache.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>

using namespace panels::test;
using vesk::effects::AUEffect;

namespace {

const std::string kGxZita = "http://guitarix.sourceforge.net/plugins/gx_zita_rev1_stereo#_zita_rev1_stereo";
// Hundreds of controls: a generic view far taller than any screen.
const std::string kLspMultibandCompressor = "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo";

// Logs one word per callback and ignores the panel pointer, so a test can compare the whole
// sequence.
class PanelDelegate : public ZBAUEffectPanelControllerDelegate {
public:
    void effectPanelControllerDidShowWindow(ZBAUEffectPanelController*) override { calls.push_back("show"); }
    void effectPanelControllerDidCloseWindow(ZBAUEffectPanelController*) override {
        calls.push_back("close");
    }
    void effectPanelControllerDidApply(ZBAUEffectPanelController*) override { calls.push_back("apply"); }
    void effectPanelControllerDidCancel(ZBAUEffectPanelController*) override { calls.push_back("cancel"); }
    void effectPanelDidToggleEffectBytpass(ZBAUEffectPanelController*) override { calls.push_back("bypass"); }
    std::vector<std::string> calls;
};

// Builds an input control port with the given bounds and leaves the remaining fields at their
// defaults; that is enough for a scale, with no plug-in loaded.
plugins::PortInfo control(float minimum, float maximum, bool logarithmic = false, bool integer = false) {
    plugins::PortInfo port;
    port.type = plugins::PortType::Control;
    port.isInput = true;
    port.minimum = minimum;
    port.maximum = maximum;
    port.logarithmic = logarithmic;
    port.integer = integer;
    return port;
}

TEST(PluginControlScale, TravelIsLinearGeometricForLogarithmicControlsAndRoundsIntegers) {
    struct Case {
        plugins::PortInfo port;
        double travel;
        float value;
    };
    // Half of -90 to 24 is -90 + 0.5 * 114 = -33. On the logarithmic port it is sqrt(20 * 20000) =
    // 632.4555. The integer port turns 0.33 * 10 = 3.3 into 3.
    const Case cases[] = {
        {control(-90, 24), 0.5, -33},
        {control(-90, 24), 0, -90},
        {control(-90, 24), 2, 24},                  // travel beyond the track is clamped
        {control(20, 20000, true), 0.5, 632.4555f}, // the geometric mean of the bounds
        {control(20, 20000, true), 1, 20000},
        {control(0, 100, true), 0.5, 50}, // a bound at 0 cannot be geometric
        {control(0, 10, false, true), 0.33, 3},
    };
    for (const auto& c : cases) {
        const PluginControlScale scale(c.port);
        EXPECT_NEAR(scale.valueAtTravel(c.travel), c.value, 1e-3) << c.port.minimum << " " << c.travel;
        // The way back starts from the value, not from the travel, because clamping and rounding
        // lose the travel: 2 gives 24, and 24 gives travel 1.
        EXPECT_NEAR(scale.valueAtTravel(scale.travelOfValue(c.value)), c.value, 1e-3);
    }
    const PluginControlScale gain(control(-90, 24));
    // The bounds themselves are accepted. NaN needs a case of its own, since it compares false
    // with both bounds and would slip through a test for "too small or too large".
    EXPECT_TRUE(gain.accepts(24));
    EXPECT_FALSE(gain.accepts(24.01));
    EXPECT_FALSE(gain.accepts(NAN));
}

TEST(EffectPanelFrames, TheContentIsNeverSmallerThanTheMinimumAndSmallViewsAreCentred) {
    struct Case {
        QSizeF view;
        double x;
        QSizeF content;
        QRectF host;
    };
    // The content adds 92 to the view's height and is at least 480 by 320: 400 + 92 = 492. A
    // smaller view is centred in the 480 by 228 left for it below the upper 46: for 300 by 100, x
    // = (480 - 300) / 2 = 90 and y = 46 + (228 - 100) / 2 = 110. A view that fits or exceeds that
    // space keeps the x it was given.
    const Case cases[] = {
        {{300, 100}, 5, {480, 320}, {90, 110, 300, 100}},
        {{600, 400}, 7, {600, 492}, {7, 46, 600, 400}},
        {{0, 0}, 0, {480, 320}, {240, 160, 0, 0}},
        {{480, 228}, 3, {480, 320}, {3, 46, 480, 228}}, // exactly the minimum: not centred
    };
    for (const auto& c : cases) {
        // The calculation is static, so it is checked without a panel or a window.
        const auto frames = ZBAUEffectPanelController::fittedFrames(c.view, c.x);
        EXPECT_EQ(frames.content, c.content) << c.view.width();
        EXPECT_EQ(frames.hostView, c.host) << c.view.width();
    }
}

class EffectPanel : public PanelDocumentTest {
protected:
    // The base fixture sets up its document first; then the test plug-ins are chosen, before a
    // test makes an effect.
    void SetUp() override {
        PanelDocumentTest::SetUp();
        plugins::testing::useTestPlugins();
    }

    // Uses EXPECT because ASSERT cannot return from a function with a result; a failed init is
    // reported and the effect is still handed back.
    std::shared_ptr<AUEffect> effect(const std::string& uri,
                                     const vesk::AudioFormat& format = {44100, 2, 4}) {
        auto effect = std::make_shared<AUEffect>();
        EXPECT_TRUE(effect->init(vesk::AudioComponentDescription{uri}, format)) << effect->lastErrorMessage();
        return effect;
    }

    // Delegate and mode are set before showWindow, so "show" is heard and the right buttons
    // appear. Single mode has Apply and Cancel; with false, as for an effect in the rack, the
    // panel offers Close and no Apply. The defaults are the fixture's own, where presets are
    // remembered.
    std::unique_ptr<ZBAUEffectPanelController> shown(std::shared_ptr<AUEffect> effect, bool single = true) {
        auto panel = std::make_unique<ZBAUEffectPanelController>(m_project, std::move(effect), *m_defaults);
        panel->setDelegate(m_delegate);
        panel->setSingleEffectMode(single);
        panel->showWindow();
        return panel;
    }

    std::shared_ptr<PanelDelegate> m_delegate = std::make_shared<PanelDelegate>();
};

// File and folder dialogs start in the folder of the document's file, else in Music, else at home:
// never in the folder the program happened to be started from.
TEST_F(EffectPanel, DialogsStartInTheDocumentsFolderElseMusicElseHome) {
    // HOME and the config folder both point into a temporary folder, so the Music folder of
    // whoever runs the test, or a user-dirs file that names another one, cannot change the result.
    testsupport::TempDir home;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home / ""));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home / "config"));
    const auto representedBefore = m_project->representedPath;
    // Without a represented path the project gives no folder of its own, and the fallbacks come
    // into play.
    m_project->representedPath = pxo::optional<vesk::Path>();
    // Both sides of the comparisons pass through QDir::absolutePath, so a trailing slash makes no
    // difference.
    const QString homeFolder = QDir(QString::fromStdString(home / "")).absolutePath();
    // Music does not exist yet, so the answer is home; the same call gives Music once the folder
    // has been made.
    EXPECT_EQ(QDir(dialogStartFolder(m_project.get())).absolutePath(), homeFolder);
    EXPECT_EQ(QDir(dialogStartFolder(nullptr)).absolutePath(), homeFolder);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home / "Music")));
    EXPECT_EQ(QDir(dialogStartFolder(m_project.get())).absolutePath(), homeFolder + "/Music");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home / "songs")));
    // take.wav itself is not created: the folder it would lie in is enough.
    m_project->representedPath = vesk::Path(home / "songs/take.wav");
    EXPECT_EQ(QDir(dialogStartFolder(m_project.get())).absolutePath(), homeFolder + "/songs");
    m_project->representedPath = representedBefore;
    qputenv("HOME", savedHome);
    // qgetenv gives a null array for a variable that was not set. It is unset again in that case,
    // as an empty value is not the same as none.
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}

TEST_F(EffectPanel, TheAmpsGenericViewSetsTheGainAndRefusesATypedValueOutOfRange) {
    auto amp = effect(plugins::testing::kAmp, {44100, 1, 4});
    auto panel = shown(amp);
    // The view belongs to the panel, so this reference holds for as long as the panel does.
    PluginGenericView& view = *panel->genericView();
    ASSERT_EQ(view.rows().size(), 1u);
    const auto& gain = view.rows()[0];
    EXPECT_EQ(gain.port.name, "Gain");
    EXPECT_EQ(gain.port.units, "dB");
    ASSERT_TRUE(gain.slider && gain.field);
    EXPECT_EQ(gain.field->text(), "0");
    saveWindowSnapshot(*panel->window(), "effect-panel-eg-amp");

    gain.field->setText("-6");
    // setText alone changes the picture but not the effect; takeTypedValue reads row 0 and commits
    // it.
    view.takeTypedValue(0);
    EXPECT_FLOAT_EQ(amp->controlValue(0), -6);
    // The slider follows the typed value: (-6 + 90) / (24 + 90) = 84 / 114, about 0.737 of the
    // travel.
    EXPECT_NEAR(gain.slider->floatValue(), 84.0 / 114.0, 1e-6);

    gain.field->setText("30");
    view.takeTypedValue(0);
    // A refused value leaves three traces: the message names the range, the effect keeps -6, and
    // the field goes back to -6.
    EXPECT_EQ(view.message(), "Enter a value from -90 to 24.");
    EXPECT_FLOAT_EQ(amp->controlValue(0), -6);
    EXPECT_EQ(gain.field->text(), "-6");
    gain.field->setText("loud");
    view.takeTypedValue(0);
    // Text that is no number is refused as well.
    EXPECT_FLOAT_EQ(amp->controlValue(0), -6);

    gain.slider->setFloatValue(1);
    // setFloatValue moves the slider and sendAction reports the move. The main queue and Qt's
    // events are run before the effect is read, as the write may wait in either.
    gain.slider->sendAction();
    pumpMainQueue();
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(amp->controlValue(0), 24);
    EXPECT_EQ(gain.field->text(), "24");
    // A value that was accepted clears the earlier refusal.
    EXPECT_TRUE(view.message().isEmpty());
}

TEST_F(EffectPanel, ParameterRowsChooseFilesTakeNumbersInRangeAndShowWhatThePluginHolds) {
    // Chooses the fixture plug-ins in place of those from SetUp, and has to come before the effect
    // is made.
    plugins::testing::useTestPlugins(kLv2Fixtures);
    auto fileGain = effect(plugins::testing::kFileGain, {44100, 1, 4});
    auto panel = shown(fileGain);
    PluginGenericView& view = *panel->genericView();
    ASSERT_EQ(view.parameterRows().size(), 2u);
    const auto& file = view.parameterRows()[0];
    const auto& level = view.parameterRows()[1];
    EXPECT_EQ(file.parameter.label, "Gain File");
    ASSERT_TRUE(file.choose);
    // The path cannot be typed; it comes from the button's file chooser.
    EXPECT_TRUE(file.field->isReadOnly());
    EXPECT_TRUE(file.field->text().isEmpty());
    EXPECT_FALSE(level.choose);
    EXPECT_EQ(level.field->text(), "1") << "the default until the plug-in tells";

    std::optional<std::string> choice; // cancelled first
    QString asked;
    // The chooser holds `choice` by reference, so assigning to it later decides what the next
    // click returns. An empty optional stands for a cancelled dialog.
    view.setFileChooser([&](const QString& title) {
        asked = title;
        return choice;
    });
    file.choose->sendAction();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, "Choose a file for \"Gain File\"");
    // After the cancelled dialog the effect still reports the parameter by its label as lacking a
    // file.
    EXPECT_EQ(fileGain->missingFile(), "Gain File");
    // The plug-in's worker waits at the gate while the main thread goes on; the message says the
    // file loads and the row's button stops it.
    testsupport::TempDir folder;
    plugins::testing::GatedFile gate(folder / "gain.txt", "0.5\n");
    choice = gate.path();
    file.choose->sendAction();
    // Processes events but does not call waitForParameters, which would wait for a load that the
    // closed gate holds back.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.message(), "Loading \u201Cgain.txt\u201D\u2026");
    EXPECT_EQ(file.choose->title(), "Stop");
    EXPECT_TRUE(file.choose->isEnabled());
    EXPECT_TRUE(file.field->text().isEmpty()) << "not shown before the plug-in has it";
    saveWindowSnapshot(view, QStringLiteral("generic-view-loading-a-file"));
    // The order matters: the gate opens, the wait sees the load through, and the pump brings the
    // result into the row.
    gate.open();
    fileGain->waitForParameters();
    pumpMainQueue();
    EXPECT_EQ(file.choose->title(), "Choose\u2026");
    EXPECT_EQ(file.field->text(), QString::fromStdString(*choice));
    EXPECT_TRUE(view.message().isEmpty());
    EXPECT_EQ(fileGain->missingFile(), std::nullopt);

    // Stop gives a load up: the plug-in keeps the file it had.
    plugins::testing::GatedFile never(folder / "never.txt", "0.25\n");
    choice = never.path();
    file.choose->sendAction();
    QCoreApplication::processEvents();
    // Makes sure the load has reached the file before the next click, so that Stop interrupts a
    // load already under way.
    never.waitForReader();
    // The same button again: during a load its action is Stop, so the chooser is not asked.
    file.choose->sendAction();
    QCoreApplication::processEvents();
    fileGain->waitForParameters();
    pumpMainQueue();
    EXPECT_EQ(view.message(), "Loading stopped: the effect keeps what it had.");
    EXPECT_EQ(file.choose->title(), "Choose\u2026");
    // The field shows the first file, which the plug-in still holds, not the one given up.
    EXPECT_EQ(file.field->text(), QString::fromStdString(gate.path()));

    level.field->setText("3");
    view.takeTypedParameter(1);
    EXPECT_EQ(view.message(), "Enter a value from 0 to 2.");
    // 3 lies outside 0 to 2, so the field returns to the value the plug-in holds.
    EXPECT_EQ(level.field->text(), "1");
    level.field->setText("1.5");
    view.takeTypedParameter(1);
    // A parameter is set by way of the plug-in, so the test waits for its answer before it
    // compares the value and the field.
    fileGain->waitForParameters();
    pumpMainQueue();
    EXPECT_TRUE(view.message().isEmpty());
    EXPECT_EQ(fileGain->parameterValue(plugins::testing::kFileGainLevel), plugins::ParameterValue(1.5));
    EXPECT_EQ(level.field->text(), "1.5");
    vesk::SampleChunk chunk(1, std::vector<float>(64, 1.0f));
    ASSERT_TRUE(fileGain->process(chunk));
    // Ones go in and 1 * 0.5 * 1.5 = 0.75 comes out: the first file's gain times the typed level.
    // Had the stopped file taken hold, it would be 0.25 * 1.5 = 0.375.
    EXPECT_FLOAT_EQ(chunk[0].back(), 0.75f);
}

// The x42 preset convolver has its file only from a preset: the preset its box shows ticked is
// the one it has, and Apply finds nothing missing.
TEST_F(EffectPanel, APlugInWithItsFileOnlyFromAPresetHasThePresetItsBoxShows) {
    const std::string presetConvolver = "http://gareus.org/oss/lv2/zeroconvolv#Mono";
    if (!plugins::testing::worldFor(presetConvolver)->effect(presetConvolver))
        MORVA_SKIP_MISSING("the x42 convolver is not installed");
    auto convolver = effect(presetConvolver, {48000, 1, 4});
    // Checked before the panel opens, to show that it is opening the panel that supplies the
    // preset.
    ASSERT_TRUE(convolver->needsPreset());
    auto panel = shown(convolver);
    // Loading the preset's file takes time; the effect is asked about its preset once that has
    // finished.
    convolver->waitForParameters();
    vesk::effects::AUEffectPreset present;
    ASSERT_TRUE(convolver->getPreset(present));
    // Preset number and pop-up index have to agree, or the box would name something other than
    // what runs.
    EXPECT_EQ(present.number, panel->presetButton()->selectedItemIndex());
    EXPECT_FALSE(convolver->needsPreset());
    EXPECT_FALSE(MorvaProject::refusalToApply(*convolver).has_value());
}

// The x42 convolver's impulse response chosen in its generic view: the view shows the file the
// convolver reports, a click on each channel comes out as the response, and a panel opened again
// for the effect (as the rack's edit button does, which resets it) shows and keeps the file.
TEST_F(EffectPanel, AnImpulseResponseChosenInTheGenericViewTurnsAClickIntoIt) {
    const std::string convolverUri = "http://gareus.org/oss/lv2/zeroconvolv#CfgStereo";
    if (!plugins::testing::worldFor(convolverUri)->effect(convolverUri))
        MORVA_SKIP_MISSING("the x42 convolver is not installed");
    auto convolver = effect(convolverUri, {48000, 2, 4});
    auto panel = shown(convolver);
    PluginGenericView& view = *panel->genericView();
    ASSERT_EQ(view.parameterRows().size(), 1u);
    const auto& row = view.parameterRows()[0];
    ASSERT_TRUE(row.choose);
    const auto response = plugins::testing::decayingRing();
    testsupport::TempDir folder;
    const std::string file = folder / "room.wav";
    plugins::testing::writeMonoWave(file, response, 48000);
    view.setFileChooser([&](const QString&) { return std::optional<std::string>(file); });
    // A real mouse click, so the button's own event handling is part of the test.
    QTest::mouseClick(row.choose, Qt::LeftButton);
    QCoreApplication::processEvents();
    convolver->waitForParameters();
    pumpMainQueue();
    EXPECT_EQ(row.field->text(), QString::fromStdString(file));
    saveWindowSnapshot(*panel->window(), "effect-panel-convolver-file");

    // The control is found by its symbol, and the port index to write is taken from the row.
    for (const auto& control : view.rows()) // no added latency
        if (control.port.symbol == "buffered") {
            ASSERT_TRUE(convolver->setControlValue(static_cast<vesk::Int32>(control.port.index), 0));
        }
    // Sends the click through one channel with the other silent and compares that channel's output
    // with the response, so a convolver that swaps or drops a channel would fail.
    const auto clickOn = [&](size_t channel) {
        const auto [errorDb, tail] =
            plugins::testing::clickAgainst(response, 512, [&](std::vector<float>& samples) {
                vesk::SampleChunk chunk(2, std::vector<float>(samples.size(), 0.0f));
                // The samples are replaced in place: copied into the chunk, processed, and copied
                // out of the same channel.
                chunk[channel] = samples;
                ASSERT_TRUE(convolver->process(chunk));
                samples = chunk[channel];
            });
        std::printf("channel %zu: click against the chosen response %.1f dB, tail %.2g\n", channel, errorDb,
                    tail);
        // -60 dB is an error of less than a thousandth in amplitude.
        EXPECT_LT(errorDb, -60);
    };
    clickOn(0);
    clickOn(1);

    panel->close();
    // Replaces the first panel, so `view` and `row` are not used past this point and the rows are
    // fetched through the new panel.
    panel = shown(convolver, false);
    ASSERT_EQ(panel->genericView()->parameterRows().size(), 1u);
    EXPECT_EQ(panel->genericView()->parameterRows()[0].field->text(), QString::fromStdString(file));
    // The reopened panel may not just show the path; the same effect still has to produce the
    // response.
    clickOn(0);
}

TEST_F(EffectPanel, AnX11InterfaceIsNotEmbeddedOffTheX11Platform) {
    // These fixtures include an X11 interface for the amp. The panel has to turn it down and use
    // the generic view as its effect view.
    plugins::testing::useTestPlugins(std::string(kLv2UiFixtures) + "/x11");
    auto panel = shown(effect(plugins::testing::kAmp, {44100, 1, 4}));
    EXPECT_FALSE(panel->pluginUIView());
    ASSERT_TRUE(panel->genericView());
    EXPECT_EQ(panel->auView(), panel->genericView());
}

TEST_F(EffectPanel, TheDelaysGenericViewHasARowPerControlAndFollowsPresetsOfOtherViews) {
    auto delay = effect(plugins::testing::kDelay);
    auto panel = shown(delay, false);
    PluginGenericView& view = *panel->genericView();
    EXPECT_EQ(view.rows().size(), delay->controls().size());
    // Input rows can be typed into, while output rows show what the plug-in reports and stay
    // read-only.
    for (const auto& row : view.rows())
        EXPECT_TRUE(row.port.isInput ? !row.field->isReadOnly() : row.field->isReadOnly()) << row.port.name;
    // The rows fit here, so the effect view has the generic view's natural size and needs no
    // scrolling.
    EXPECT_EQ(panel->auView()->size(), view.naturalSize());
    EXPECT_FALSE(panel->applyButton()->isVisible());
    EXPECT_TRUE(panel->closeButton()->isVisible());
    saveWindowSnapshot(*panel->window(), "effect-panel-mda-delay");

    const auto& feedback = view.rows()[2];
    // Guards the fixed row index: if the plug-in's controls were ordered differently, the test
    // would stop here.
    ASSERT_EQ(feedback.port.symbol, "feedback");
    // Written to the effect directly, past the view. No events are processed before the field is
    // read, so the view has to follow within the call.
    ASSERT_TRUE(delay->setControlValue(static_cast<vesk::Int32>(feedback.port.index), 0.25f));
    EXPECT_EQ(feedback.field->text(), "0.25");

    // The field with the keyboard follows too, until the user types into it.
    QApplication::setActiveWindow(panel->window());
    // A widget has the focus only in the active window, which is why the window is activated
    // first.
    feedback.field->setFocus();
    ASSERT_TRUE(feedback.field->hasFocus());
    ASSERT_TRUE(delay->setControlValue(static_cast<vesk::Int32>(feedback.port.index), 0.5f));
    EXPECT_EQ(feedback.field->text(), "0.5");
    // Selected first, so the typed "0.7" replaces the text instead of being added to it.
    feedback.field->selectAll();
    QTest::keyClicks(feedback.field, "0.7");
    ASSERT_TRUE(delay->setControlValue(static_cast<vesk::Int32>(feedback.port.index), 0.125f));
    EXPECT_EQ(feedback.field->text(), "0.7") << "what is being typed stays";

    NRUIColor::switchUIStyle(1);
    // A second panel on the same effect while the first is still open; it is built after the
    // switch so that it gets the light style.
    auto light = shown(delay, false);
    saveWindowSnapshot(*light->window(), "effect-panel-mda-delay-light");
    NRUIColor::switchUIStyle(0);
}

// Every installed effect the host can run gets a generic view with a row per visible control, in
// port order, and each input row writes its control. Offscreen views, never shown.
TEST_F(EffectPanel, EveryInstalledEffectBuildsAGenericViewWithAWritableRowPerVisibleControl) {
    vesk::AUCache catalogue;
    catalogue.scanSystemForAUs();
    std::vector<std::string> viewed;
    for (const auto& entry : catalogue.entries()) {
        SCOPED_TRACE(entry.description.uri);
        // Looked up for its number of audio inputs, which becomes the channel count of the format
        // the effect is started with.
        const auto info = plugins::testing::worldFor(entry.description.uri)->effect(entry.description.uri);
        ASSERT_TRUE(info);
        auto effect = std::make_shared<AUEffect>();
        // One the host cannot run never gets a panel: its init error is shown instead.
        if (!effect->init(entry.description, {44100, info->audioInputs, 4})) continue;
        viewed.push_back(entry.description.uri);
        PluginGenericView view(effect);
        std::vector<plugins::PortInfo> visible;
        // Two kinds of control get no row: those the plug-in marks as not for a GUI, and the one
        // that enables the plug-in. The order is kept, so row i belongs to visible[i].
        std::ranges::copy_if(effect->controls(), std::back_inserter(visible),
                             [](const auto& port) { return !port.notOnGUI && !port.enablesPlugin; });
        // Has to be an ASSERT, as the loop below indexes the rows by the count of visible
        // controls.
        ASSERT_EQ(view.rows().size(), visible.size());

        // The expected values are collected and compared after the last row is done, so a write
        // that upsets an earlier control is caught as well.
        std::vector<std::pair<vesk::Int32, float>> written;
        for (size_t i = 0; i < visible.size(); ++i) {
            const auto& row = view.rows()[i];
            SCOPED_TRACE(row.port.symbol);
            EXPECT_EQ(row.port.index, visible[i].index);
            const auto control = static_cast<vesk::Int32>(row.port.index);
            if (!row.port.isInput) {
                EXPECT_TRUE(!row.field || row.field->isReadOnly());
                continue;
            }
            if (row.checkbox) {
                // Flipped from its present state, so the action is a real change whatever the
                // default was.
                const bool on = !row.checkbox->isOn();
                row.checkbox->setOn(on);
                row.checkbox->sendAction();
                written.emplace_back(control, on ? row.scale.maximum() : row.scale.minimum());
            } else if (row.popup) {
                // Triggers the last menu entry, which has to stand for the last scale point.
                row.popup->menu()->actions().back()->trigger();
                written.emplace_back(control, row.port.scalePoints.back().first);
            } else {
                ASSERT_TRUE(row.slider && row.field);
                EXPECT_FALSE(row.field->isReadOnly());
                // Full travel, so the expected value is the one the row's own scale gives for 1.
                row.slider->setFloatValue(1);
                row.slider->sendAction();
                written.emplace_back(control, row.scale.valueAtTravel(1));
            }
            // Delivered before the next row's: each write refreshes every row.
            QCoreApplication::processEvents();
        }
        for (const auto& [control, value] : written)
            EXPECT_FLOAT_EQ(effect->controlValue(control), value) << "port " << control;
    }
    RecordProperty("viewed",
                   std::to_string(viewed.size()) + " of " + std::to_string(catalogue.entries().size()));
    // Two effects that must be among those viewed; with an empty catalogue the loop would run zero
    // times and pass.
    EXPECT_TRUE(std::ranges::find(viewed, plugins::testing::kAmp) != viewed.end());
    EXPECT_TRUE(std::ranges::find(viewed, plugins::testing::kDelay) != viewed.end());
}

TEST_F(EffectPanel, GxZitasLogarithmicSlidersTravelGeometrically) {
    if (!plugins::testing::worldFor(kGxZita)->effect(kGxZita))
        MORVA_SKIP_MISSING("guitarix-lv2 is not installed");
    auto zita = effect(kGxZita);
    auto panel = shown(zita);
    int logarithmic = 0;
    for (const auto& row : panel->genericView()->rows()) {
        // Linear rows are skipped; whether a row is geometric is asked of its scale.
        if (!row.scale.isGeometric()) continue;
        ++logarithmic;
        row.slider->setFloatValue(0.5f);
        row.slider->sendAction();
        QCoreApplication::processEvents();
        // Halfway along a geometric slider lies sqrt(minimum * maximum): for 20 to 20000 about
        // 632, where a linear one would give 10010. The tolerance grows with the mean, as the
        // bounds may differ widely in size.
        const float mean = std::sqrt(row.scale.minimum() * row.scale.maximum());
        EXPECT_NEAR(zita->controlValue(static_cast<vesk::Int32>(row.port.index)), mean, mean * 1e-4)
            << row.port.name;
    }
    // Fails if no row was geometric, in which case the loop would have checked nothing.
    EXPECT_GT(logarithmic, 0);
}

// Rows far taller than the screen scroll between the panel's bands, so Apply and Cancel stay in
// sight; the wheel over a control scrolls them and changes the control only once it was clicked.
TEST_F(EffectPanel, ALongGenericViewScrollsBetweenApplyAndThePresetsAndTheWheelScrollsPastControls) {
    if (!plugins::testing::worldFor(kLspMultibandCompressor)->effect(kLspMultibandCompressor))
        MORVA_SKIP_MISSING("lsp-plugins-lv2 is not installed");
    auto compressor = effect(kLspMultibandCompressor);
    auto panel = shown(compressor);
    QApplication::setActiveWindow(panel->window());
    // The cast gives null if the panel put the rows in without a scroll area; the ASSERT then
    // stops before it is used.
    auto* scroller = qobject_cast<QScrollArea*>(panel->auView());
    ASSERT_TRUE(scroller) << "the rows do not scroll";
    const QRect available = panel->window()->screen()->availableGeometry();
    // The frame geometry includes the title bar and borders, so the whole window has to fit the
    // space the desktop leaves free.
    EXPECT_LE(panel->window()->frameGeometry().height(), available.height());
    for (QWidget* button : std::initializer_list<QWidget*>{panel->applyButton(), panel->cancelButton(),
                                                           panel->presetButton()}) {
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(available.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
            << button->mapToGlobal(QPoint(0, 0)).y() << " is off the screen";
    }

    const auto& rows = panel->genericView()->rows();
    // An input row is needed, because the test watches whether the wheel changes its control.
    const auto slider =
        std::ranges::find_if(rows, [](const auto& row) { return row.slider && row.port.isInput; });
    ASSERT_NE(slider, rows.end());
    const auto port = static_cast<vesk::Int32>(slider->port.index);
    const float before = compressor->controlValue(port);
    const auto wheelOver = [&](QWidget& control) {
        const QPointF at = control.rect().center();
        QTest::mouseMove(&control, at.toPoint());
        // An angle of -120 is one notch downwards. The event goes straight to the control, as if
        // the pointer were over it.
        QWheelEvent wheel(at, control.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&control, &wheel);
        QCoreApplication::processEvents();
    };
    // The slider does not have the focus yet, so the wheel has to pass on to the rows and leave
    // the value alone.
    wheelOver(*slider->slider);
    EXPECT_EQ(compressor->controlValue(port), before) << "the wheel moved a slider no one clicked";
    EXPECT_GT(scroller->verticalScrollBar()->value(), 0) << "the wheel did not scroll the rows";
    saveWindowSnapshot(*panel->window(), "effect-panel-long-generic-view");

    // Gives the slider the focus with the mouse as reason, in place of a click, which could itself
    // move the knob.
    slider->slider->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(slider->slider->hasFocus());
    const int scrolled = scroller->verticalScrollBar()->value();
    // With the focus the slider keeps the wheel for itself, so the scroll bar stays where the
    // first turn left it.
    wheelOver(*slider->slider);
    EXPECT_EQ(scroller->verticalScrollBar()->value(), scrolled) << "a clicked slider let the rows scroll";
}

TEST_F(EffectPanel, ThePresetPopupNamesWhatTheEffectRunsAndAFreshEffectRunsTheRememberedOne) {
    // The remembered preset is stored as an index under this prefix and the effect's descriptive
    // name, so it is kept per effect.
    const std::string key = "ZBAUEffectPanelController.lastPresetForEffect_";
    auto detune = effect(plugins::testing::kDetune);
    const auto presets = detune->factoryPresets();
    // The exact count matters: it makes 1 and 2 valid indexes and the 7 used further down out of
    // range.
    ASSERT_EQ(presets.size(), 3u);
    m_defaults->setIntegerForKey(2, key + detune->descriptiveName());
    vesk::effects::AUEffectPreset present;
    {
        auto panel = shown(detune);
        EXPECT_EQ(panel->presetButton()->selectedItemIndex(), 2);
        // The pop-up's selection is not enough; the effect itself has to report the remembered
        // preset as running.
        ASSERT_TRUE(detune->getPreset(present)) << "the pop-up names a preset the effect does not run";
        EXPECT_EQ(present.name, presets[2].name);

        // Choosing an entry does two things: the effect runs preset 1, and the defaults remember 1
        // in place of 2.
        panel->presetButton()->menu()->actions()[1]->trigger();
        QCoreApplication::processEvents();
        ASSERT_TRUE(detune->getPreset(present));
        EXPECT_EQ(present.name, "Stereo Detune");
        EXPECT_EQ(m_defaults->integerForKey(key + detune->descriptiveName()), 1);
    }
    // An effect that runs a preset keeps it and shows it, whatever was remembered since.
    m_defaults->setIntegerForKey(2, key + detune->descriptiveName());
    // The defaults say 2 again, but this effect already runs 1, and what it runs wins.
    auto again = shown(detune);
    EXPECT_EQ(again->presetButton()->selectedItemIndex(), 1);
    ASSERT_TRUE(detune->getPreset(present));
    EXPECT_EQ(present.name, "Stereo Detune");

    // Remembered out of range: a fresh effect runs its own settings, which no preset names.
    m_defaults->setIntegerForKey(7, key + detune->descriptiveName());
    // A new effect of the same kind, which runs no preset yet, so the remembered index is looked
    // at again.
    auto fresh = effect(plugins::testing::kDetune);
    auto unnamed = shown(fresh);
    // Index 7 names nothing among three presets. It is ignored rather than brought into range, and
    // the pop-up shows its general title.
    EXPECT_FALSE(fresh->getPreset(present));
    EXPECT_EQ(unnamed->presetButton()->title(), "Presets");

    // The amp has no presets to offer, which turns the pop-up off and changes its title.
    auto amp = shown(effect(plugins::testing::kAmp, {44100, 1, 4}));
    EXPECT_EQ(amp->presetButton()->title(), "No Presets");
    EXPECT_FALSE(amp->presetButton()->isEnabled());
}

TEST_F(EffectPanel, BypassTwiceRestoresSwitchAndEffectAndTheDelegateHearsEachAction) {
    auto delay = effect(plugins::testing::kDelay);
    auto panel = shown(delay);
    // The switch reads the other way round from isBypassed(): on means that the effect is working.
    EXPECT_TRUE(panel->bypassButton()->isOn());
    panel->toggleBypass();
    EXPECT_FALSE(panel->bypassButton()->isOn());
    EXPECT_TRUE(delay->isBypassed());
    panel->toggleBypass();
    EXPECT_TRUE(panel->bypassButton()->isOn());
    EXPECT_FALSE(delay->isBypassed());
    EXPECT_FALSE(panel->playButton()->isOn());

    // The loop is toggled on the project, not in the panel; the button has to follow once the main
    // queue has run.
    m_project->toggleLoop();
    pumpMainQueue();
    EXPECT_TRUE(panel->loopButton()->isOn());
    panel->apply();
    // Apply closes the panel by itself, so "close" comes last without a call to close it.
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "bypass", "bypass", "apply", "close"}));

    m_delegate->calls.clear();
    auto other = shown(delay);
    other->cancelOperation();
    auto rack = shown(delay, false);
    // justClose() in rack mode reports the close alone, with neither "apply" nor "cancel" before
    // it.
    rack->justClose();
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "cancel", "close", "show", "close"}));
}

} // namespace
