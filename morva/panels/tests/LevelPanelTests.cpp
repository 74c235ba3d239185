/*
 * Exercises the normalize and amplify panels, which share a decibel field, a slider, a percent
 * label and a message line through DecibelLevelPanel. LevelPanel covers typing, storing and
 * closing on bare defaults, with LevelDelegate noting the order of callbacks and the linear level
 * at Apply. AmplifyOnADocument adds a project and follows the preview, which changes the
 * document's playback volume while the panel is open and has to give it back before anyone acts on
 * the result.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/ZBAmplifyPanelController.h"
#include "morva/panels/ZBNormalizePanelController.h"

#include <QTest>

using namespace panels::test;

namespace {

// The effects controller's side of both panels: writes down every callback.
class LevelDelegate : public ZBNormalizePanelControllerDelegate, public ZBAmplifyPanelControllerDelegate {
public:
    void normalizePanelControllerDidShowWindow(ZBNormalizePanelController*) override {
        calls.push_back("show");
    }
    void normalizePanelControllerDidCloseWindow(ZBNormalizePanelController*) override {
        calls.push_back("close");
    }
    void normalizePanelControllerDidApply(ZBNormalizePanelController* panel) override {
        calls.push_back("apply");
        // Asked of the panel inside the callback, while it is still open; "close" follows "apply".
        appliedLinear = panel->linearCeiling();
    }
    void normalizePanelControllerDidCancel(ZBNormalizePanelController*) override {
        calls.push_back("cancel");
    }
    void amplifyPanelControllerDidShowWindow(ZBAmplifyPanelController*) override { calls.push_back("show"); }
    void amplifyPanelControllerDidCloseWindow(ZBAmplifyPanelController*) override {
        calls.push_back("close");
    }
    void amplifyPanelControllerDidApply(ZBAmplifyPanelController* panel) override {
        calls.push_back("apply");
        appliedLinear = panel->gainLinear();
        // The hook is optional, and calling an empty std::function would throw.
        if (onAmplify) onAmplify(*panel);
    }
    void amplifyPanelControllerDidCancel(ZBAmplifyPanelController*) override { calls.push_back("cancel"); }

    std::vector<std::string> calls;
    float appliedLinear = 0;
    std::function<void(ZBAmplifyPanelController&)> onAmplify;
};

// Sends the text key by key, so the panel handles each partial entry on the way, such as "-" and
// "-1" before "-12.5". A plain setText() needs controlTextDidChange() called after it.
void type(DecibelLevelPanel& panel, const QString& text) {
    panel.dbTextField()->clear();
    QTest::keyClicks(panel.dbTextField(), text);
}

class LevelPanel : public DefaultsTest {
protected:
    std::shared_ptr<LevelDelegate> m_delegate = std::make_shared<LevelDelegate>();
};

TEST_F(LevelPanel, TypingIsClampedToFortyDecibelsWaitsOnUnfinishedNumbersAndRefusesText) {
    ZBNormalizePanelController normalize(*m_defaults);
    // The amplify panel takes its project as a pointer and has to work with none for typing,
    // storing and display.
    ZBAmplifyPanelController amplify(nullptr, *m_defaults);
    for (DecibelLevelPanel* panel : std::initializer_list<DecibelLevelPanel*>{&normalize, &amplify}) {
        panel->showWindow();
        struct Case {
            QString typed, shown;
        };
        // A value outside -40 to 40 is replaced by the limit, written with one decimal; a value
        // inside stays exactly as typed. Clamping brings up no message.
        for (const Case& c : {Case{"50", "40.0"}, Case{"-55", "-40.0"}, Case{"-12.5", "-12.5"}}) {
            type(*panel, c.typed);
            EXPECT_EQ(panel->dbTextField()->text(), c.shown) << c.typed.toStdString();
            EXPECT_FALSE(panel->messageLine()->isShowing());
        }
        // Sets a known level, so the checks below can tell that unfinished text leaves the slider
        // and label where they were.
        type(*panel, "-12.5");
        const float slider = panel->slider()->floatValue();
        const QString label = panel->percLabel()->title();
        // A lone sign or a trailing separator, point or comma, may still become a number.
        // Rewriting the field at this stage would disturb the user's typing.
        for (const QString& unfinished : {QStringLiteral("-"), QStringLiteral("3."), QStringLiteral("3,")}) {
            panel->dbTextField()->setText(unfinished);
            panel->controlTextDidChange();
            EXPECT_EQ(panel->dbTextField()->text(), unfinished);
            EXPECT_EQ(panel->slider()->floatValue(), slider);
            EXPECT_EQ(panel->percLabel()->title(), label);
        }
        type(*panel, "abc");
        EXPECT_EQ(panel->messageLine()->message(), "Enter a level in dB.");
        EXPECT_FALSE(panel->applyButton()->isEnabled());
        // A good number after a bad one has to enable Apply again without reopening the panel.
        type(*panel, "-6");
        EXPECT_TRUE(panel->applyButton()->isEnabled());
    }
    normalize.dbTextField()->setText("abc");
    normalize.controlTextDidChange();
    // The delegate is attached this late so that the list holds nothing from the earlier show, and
    // an empty list means apply() did nothing at all.
    normalize.setDelegate(m_delegate);
    normalize.apply();
    EXPECT_TRUE(m_delegate->calls.empty()) << "Apply waits for a number";
}

TEST_F(LevelPanel, AStoredLevelOpensInAllThreePlacesAndTheSliderWritesTheField) {
    // Stored before the window is shown, since that is when the panel reads it. The value comes
    // first and the key second.
    m_defaults->setFloatForKey(-3.0f, MorvaDefaultsKeys::kAmplifyGain);
    ZBAmplifyPanelController panel(nullptr, *m_defaults);
    panel.showWindow();
    EXPECT_EQ(panel.dbTextField()->text(), "-3.0");
    // 10^(-3/20) is 0.7079, shown as a percentage with two decimals.
    EXPECT_EQ(panel.percLabel()->title(), "70.79");
    EXPECT_NEAR(panel.slider()->transformedValue(), -3.0f, 1e-4);
    saveWindowSnapshot(*panel.window(), "amplify-panel");

    // The slider runs from 0 to 1 over -40 to 40 dB: 0.575 * 80 - 40 = 6 dB, and 10^(6/20) gives
    // 199.53 %.
    panel.slider()->setFloatValue(0.575f);
    panel.sliderDidChange();
    EXPECT_EQ(panel.dbTextField()->text(), "6.0");
    EXPECT_EQ(panel.percLabel()->title(), "199.53");
}

TEST_F(LevelPanel, NormalizeKeepsATypedPlusTwelveButCeilsAtZeroAndStoresTwelveOnApply) {
    ZBNormalizePanelController panel(*m_defaults);
    panel.setDelegate(m_delegate);
    panel.showWindow();
    type(panel, "12");
    EXPECT_EQ(panel.dbTextField()->text(), "12");
    // The field keeps the typed 12, but the label and the ceiling stop at 0 dB, which is 100 % or
    // a linear 1.
    EXPECT_EQ(panel.percLabel()->title(), "100.00");
    EXPECT_EQ(panel.dbCeiling(), 0.0f);
    saveWindowSnapshot(*panel.window(), "normalize-panel");
    panel.apply();
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "apply", "close"}));
    EXPECT_EQ(m_delegate->appliedLinear, 1.0f);
    // The typed number is stored, not the limited ceiling.
    EXPECT_EQ(m_private.nextStart()->floatForKey(MorvaDefaultsKeys::kNormalizeLevel), 12.0f);
}

TEST_F(LevelPanel, CancelAndTheCloseBoxStoreNothing) {
    ZBNormalizePanelController panel(*m_defaults);
    panel.setDelegate(m_delegate);
    panel.showWindow();
    type(panel, "-9");
    panel.cancelOperation();
    panel.showWindow();
    type(panel, "-9");
    panel.window()->close();
    EXPECT_EQ(m_delegate->calls, (std::vector<std::string>{"show", "cancel", "close", "show", "close"}));
    EXPECT_EQ(m_private.nextStart()->floatForKey(MorvaDefaultsKeys::kNormalizeLevel), 0.0f);
}

class AmplifyOnADocument : public PanelDocumentTest {
protected:
    // Returns an open panel whose preview is already running at the given level. The document is
    // configured before the window is shown, and the controls are followed by their handlers
    // because they are set from code. The slider position reverses the 80 dB mapping: 6 dB gives
    // 46 / 80 = 0.575.
    std::unique_ptr<ZBAmplifyPanelController> previewing(float db) {
        auto panel = std::make_unique<ZBAmplifyPanelController>(m_project, *m_defaults);
        panel->setDelegate(m_delegate);
        panel->configureWithDocument();
        panel->showWindow();
        panel->previewCheckbox()->setOn(true);
        panel->previewDidChange();
        panel->slider()->setFloatValue((db + 40.0f) / 80.0f);
        panel->sliderDidChange();
        return panel;
    }

    std::shared_ptr<LevelDelegate> m_delegate = std::make_shared<LevelDelegate>();
};

TEST_F(AmplifyOnADocument, EveryWayOfClosingGivesBackTheVolumeThePreviewFound) {
    // A value other than the usual 1, so a panel that resets the volume to 1 instead of restoring
    // it is caught.
    m_document->setPlaybackVolume(0.5f);
    const auto before = folderDigest(bundlePath());
    const std::vector<std::pair<std::string, std::function<void(ZBAmplifyPanelController&)>>> closings{
        {"cancel", [](ZBAmplifyPanelController& panel) { panel.cancelOperation(); }},
        {"close box", [](ZBAmplifyPanelController& panel) { panel.window()->close(); }},
        {"owner closes", [](ZBAmplifyPanelController& panel) { panel.close(); }},
    };
    for (const auto& [name, closing] : closings) {
        auto panel = previewing(6.0f);
        // The preview replaces the volume: 6 dB gives 1.995, where multiplying by the old 0.5
        // would give about 0.998.
        EXPECT_NEAR(m_document->playbackVolume(), 1.995f, 1e-3) << name;
        closing(*panel);
        EXPECT_EQ(m_document->playbackVolume(), 0.5f) << name;
    }
    // Lets pending work finish first, so a late write or a new revision would show up in the two
    // checks below.
    pumpUntilIdle();
    EXPECT_EQ(m_project->activeRevisionID(), m_audio);
    EXPECT_EQ(folderDigest(bundlePath()), before);
}

TEST_F(AmplifyOnADocument, ApplyRestoresTheVolumeBeforeTheDelegateAmplifies) {
    // Starts at 0, so the check for 1 also proves that the callback ran.
    float volumeAtApply = 0;
    m_delegate->onAmplify = [&](ZBAmplifyPanelController&) { volumeAtApply = m_document->playbackVolume(); };
    auto panel = previewing(-6.0f);
    EXPECT_NEAR(m_document->playbackVolume(), 0.501f, 1e-3);
    panel->previewCheckbox()->setOn(false);
    panel->previewDidChange();
    EXPECT_EQ(m_document->playbackVolume(), 1.0f);
    // Turned on again so that Apply meets a running preview; with it off, the volume would be 1
    // already and the check would prove nothing.
    panel->previewCheckbox()->setOn(true);
    panel->previewDidChange();
    panel->apply();
    // Were the preview volume still in force, the gain would be heard twice, once in playback and
    // once in the amplified audio.
    EXPECT_EQ(volumeAtApply, 1.0f);
    EXPECT_NEAR(m_delegate->appliedLinear, 0.501f, 1e-3);
    EXPECT_EQ(m_private.nextStart()->floatForKey(MorvaDefaultsKeys::kAmplifyGain), -6.0f);
}

} // namespace
