/*
 * Drives the settings window through its controller and follows each setting to the places where
 * it shows: the controls, the defaults store and the store read at the next start. The usual path
 * is to show the window so that the form fills from the store, change a control, and then call the
 * controller's did-change method, which checks the input and saves it. Stored values that no
 * control offers and entries the form refuses are covered too. Queued work is pumped before
 * observers are counted or the next start is read.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUISlider/NRUISlider.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/PanelMessageLine.h"
#include "morva/panels/ZBNewFileDialogController.h"
#include "morva/panels/ZBSettingsWindowController.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace panels::test;
namespace keys = MorvaDefaultsKeys;

namespace {

class Preferences : public DefaultsTest {
protected:
    // The window as the Preferences command shows it.
    ZBSettingsWindowController& shown() {
        // A test that needs a stored value writes it before calling this, so that the form is
        // filled from it.
        m_settings.showWindow();
        return m_settings;
    }
    DocumentFormatForm& form() { return m_settings.documentFormatForm(); }

    // Built from the base fixture's store, so m_defaults must already be set when the base
    // constructor returns; filling it in SetUp would be too late for this initializer.
    ZBSettingsWindowController m_settings{*m_defaults};
};

// The last number of the audio format is bytes per sample, so 16 bits reads as 2, after 44100 Hz
// and 2 channels.
TEST_F(Preferences, NothingStoredFillsTheFormWithTheDefaultFormat) {
    shown();
    EXPECT_EQ(form().sampleRateBox->currentText(), "44100");
    EXPECT_EQ(form().channelCountBox->currentText(), "Stereo");
    EXPECT_EQ(form().bitDepthBox->currentText(), "16");
    EXPECT_EQ(m_settings.fpsLabel()->title(), "60 fps");
    EXPECT_FLOAT_EQ(m_settings.fpsSlider()->floatValue(), 1.0f);
    EXPECT_TRUE(m_settings.showFeedbackChecker()->isOn());
    EXPECT_FALSE(m_settings.messageLine().isShowing());
    EXPECT_EQ(m_settings.defaultAudioFormat(), (vesk::AudioFormat{44100, 2, 2}));
}

// 20 is a rate the table lacks: the label still reads out the stored number, while the slider has
// no place for it and goes to 0.0.
TEST_F(Preferences, ARefreshRateOutsideTheTableShowsItsLabelAtPositionZeroAndTheSliderStoresATableValue) {
    m_defaults->setIntegerForKey(20, keys::kWaveViewRefreshInterval);
    shown();
    EXPECT_EQ(m_settings.fpsLabel()->title(), "20 fps");
    EXPECT_FLOAT_EQ(m_settings.fpsSlider()->floatValue(), 0.0f);

    // Dropped between positions 2 and 3, nearer 3; the waveform's observer hears it at once.
    int heard = 0;
    const auto observer = m_defaults->observeKey(keys::kWaveViewRefreshInterval, [&] { ++heard; });
    // Table positions lie 0.2 apart, so 0.57 is 2.85 steps along. It goes to step 3, which is 0.6
    // and 30 fps, and the knob itself moves there instead of staying where it was dropped.
    m_settings.fpsSlider()->setFloatValue(0.57f);
    m_settings.waveViewFPSDidChange();
    pumpMainQueue();
    // Exactly one notification: moving the knob to its table position must not store the rate a
    // second time.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(m_settings.fpsLabel()->title(), "30 fps");
    EXPECT_FLOAT_EQ(m_settings.fpsSlider()->floatValue(), 0.6f);
    EXPECT_EQ(m_defaults->integerForKey(keys::kWaveViewRefreshInterval), 30);
}

TEST_F(Preferences, PageSwitchesKeepTheListsAndTheWindowsTopEdge) {
    QWidget* window = shown().window();
    ASSERT_TRUE(window);
    const QRect general = window->geometry();

    m_settings.showHelpAndSupportSettings();
    const QRect help = window->geometry();
    EXPECT_EQ(m_settings.selectedItemIdentifier(), ZBSettingsWindowController::kHelpItemIdentifier);
    EXPECT_TRUE(m_settings.helpView()->isVisible());
    EXPECT_FALSE(m_settings.generalView()->isVisible());
    EXPECT_EQ(help.top(), general.top());
    // Compares differences, not heights, so that whatever the window adds around its pages cancels
    // out.
    EXPECT_EQ(general.height() - help.height(),
              m_settings.generalView()->height() - m_settings.helpView()->height());
    saveWindowSnapshot(*window, "preferences-help");

    m_settings.showGeneralSettings();
    EXPECT_EQ(window->geometry(), general);
    // Counted after the round trip, because a page that refilled its boxes by appending would
    // double these numbers, giving 4 channel entries instead of 2.
    EXPECT_EQ(form().channelCountBox->count(), 2);
    EXPECT_EQ(form().sampleRateBox->count(), 12);
    EXPECT_EQ(form().bitDepthBox->count(), 4);
    saveWindowSnapshot(*window, "preferences-general");
}

// The list has two entries and none for six channels, so the form settles on index 1, Stereo.
// Saving writes what the list shows, which is why the stored 6 becomes 2 although no box was
// touched.
TEST_F(Preferences, SixStoredChannelsSelectStereoAndTheNextSaveWritesTwo) {
    m_defaults->setIntegerForKey(6, keys::kDocumentChannelCount);
    shown();
    EXPECT_EQ(form().channelCountBox->currentIndex(), 1);
    m_settings.audioFormatBoxDidChange();
    EXPECT_EQ(m_defaults->integerForKey(keys::kDocumentChannelCount), 2);
}

TEST_F(Preferences, ChangesMadeInTheWindowAreInTheFileAndReadBackAtTheNextStart) {
    shown();
    // Select-all makes the typed digits replace the rate already in the box; without it they would
    // be added to that text. Return then commits the entry.
    QTest::keyClick(form().sampleRateBox->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form().sampleRateBox->lineEdit(), "48000");
    QTest::keyClick(form().sampleRateBox->lineEdit(), Qt::Key_Return);
    form().channelCountBox->setCurrentIndex(0);
    form().bitDepthBox->setCurrentText("24");
    m_settings.audioFormatBoxDidChange();
    m_settings.fpsSlider()->setFloatValue(0.2f);
    m_settings.waveViewFPSDidChange();
    pumpMainQueue();

    const auto next = m_private.nextStart();
    // Entry 0 of the channel list is stored as 1 channel, slider value 0.2 is step 1 of the rate
    // table, 15 fps, and 24 bits come back as 3 bytes per sample.
    EXPECT_EQ(next->integerForKey(keys::kDocumentSampleRate), 48000);
    EXPECT_EQ(next->integerForKey(keys::kDocumentChannelCount), 1);
    EXPECT_EQ(next->integerForKey(keys::kDocumentBitDepth), 24);
    EXPECT_EQ(next->integerForKey(keys::kWaveViewRefreshInterval), 15);
    EXPECT_EQ(ZBSettingsWindowController(*next).defaultAudioFormat(), (vesk::AudioFormat{48000, 1, 3}));
}

TEST_F(Preferences, ARefusedEntryShowsItsMessageAndIsNotStored) {
    struct Case {
        const char* rate;
        const char* depth;
        QString message;
    };
    // The rate message wins when both entries are bad, as with "abc" and 12 bits. A good rate is
    // stored even if the depth beside it is refused, so the last two cases leave 48000 behind.
    const Case cases[] = {
        {"0", "16", DocumentFormatForm::kSampleRateMessage},
        {"400000", "16", DocumentFormatForm::kSampleRateMessage},
        {"abc", "12", DocumentFormatForm::kSampleRateMessage},
        {"48000", "12", DocumentFormatForm::kBitDepthMessage},
        {"48000", "20", DocumentFormatForm::kBitDepthMessage},
    };
    shown();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " Hz, " + c.depth + " bits");
        form().sampleRateBox->setCurrentText(c.rate);
        form().bitDepthBox->setCurrentText(c.depth);
        m_settings.audioFormatBoxDidChange();
        EXPECT_EQ(m_settings.messageLine().message(), c.message);
        // Nothing has stored a depth yet, so this is the registered 16 answering.
        EXPECT_EQ(m_defaults->integerForKey(keys::kDocumentBitDepth), 16);
    }
    // Only a rate that passes was stored on the way.
    EXPECT_EQ(m_defaults->integerForKey(keys::kDocumentSampleRate), 48000);
    // The rate box still holds 48000 from the last case, so a good depth is all the form needs for
    // the message to go away.
    form().bitDepthBox->setCurrentText("32");
    m_settings.audioFormatBoxDidChange();
    EXPECT_FALSE(m_settings.messageLine().isShowing());
    EXPECT_EQ(m_defaults->integerForKey(keys::kDocumentBitDepth), 32);
}

TEST_F(Preferences, TheFeedbackCheckBoxWritesTheDefaultItsObserversWatch) {
    shown();
    int heard = 0;
    const auto observer = m_defaults->observeKey(keys::kShowFeedbackButton, [&] { ++heard; });
    // The box starts on, so one click turns it off. No controller method is called here: the click
    // alone has to reach the store.
    mouse::click(*m_settings.showFeedbackChecker(), {7, 10});
    QCoreApplication::processEvents();
    pumpMainQueue();
    EXPECT_FALSE(m_settings.showFeedbackChecker()->isOn());
    EXPECT_FALSE(m_defaults->boolForKey(keys::kShowFeedbackButton));
    EXPECT_EQ(heard, 1);
}

} // namespace

TEST_F(Preferences, ThePreferencesAndNewDocumentWindowsShowEveryControlsTextInBothStyles) {
    for (const int64_t style : {0, 1}) {
        SCOPED_TRACE(style);
        // Switched before the controllers are made, so that both windows are built in this style.
        // The fixture's own window is not shown here.
        NRUIColor::switchUIStyle(style);
        const QString name = style == 1 ? QStringLiteral("light") : QStringLiteral("dark");
        ZBSettingsWindowController settings(*m_defaults);
        settings.showWindow();
        const QImage preferences =
            checkedWindowSnapshot(*settings.window(), QStringLiteral("preferences-") + name);
        ZBNewFileDialogController dialog(*m_defaults);
        dialog.showWindow();
        const QImage newDocument =
            checkedWindowSnapshot(*dialog.window(), QStringLiteral("new-document-") + name);
        for (const QImage* image : {&preferences, &newDocument}) {
            // The colour found for the whole image stands for the background. Lightness runs from
            // 0 to 255, so above 128 has to mean the light style; a window painted in the other
            // style fails here.
            const QColor background = commonColour(*image, image->rect());
            EXPECT_EQ(background.lightness() > 128, style == 1) << background.name().toStdString();
        }
    }
    // The style is not tied to a window, so without this the next test would start in light.
    NRUIColor::switchUIStyle(0);
}
