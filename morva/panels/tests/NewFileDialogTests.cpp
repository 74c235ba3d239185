/*
 * Runs the new document dialog as a user would and checks the response code, the chosen format and
 * the stored choice. The dialog blocks in runModal(), so each test passes run() a function that
 * acts from inside the modal loop and has to end the dialog itself. OK writes rate, channels and
 * depth to the defaults for the next dialog; Cancel, Escape, the close box and a bad entry leave
 * them alone.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/tests/ButtonTestSupport.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/PanelMessageLine.h"
#include "morva/panels/ZBNewFileDialogController.h"

#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <filesystem>

using namespace panels::test;
namespace keys = MorvaDefaultsKeys;

namespace {

class NewFileDialog : public DefaultsTest {
protected:
    DocumentFormatForm& form() { return m_dialog.documentFormatForm(); }
    // Runs the dialog modally; `whileRunning` acts once the run has begun.
    int run(std::function<void()> whileRunning) {
        // A zero timer does not fire until an event loop runs, which here is the one inside
        // runModal(). The function must close the dialog, or runModal() never returns.
        QTimer::singleShot(0, std::move(whileRunning));
        return m_dialog.runModal();
    }
    // Takes the depth in bits, as it is stored, whereas the format from the dialog counts bytes
    // per sample.
    void expectLastChoice(int rate, int channels, int depth) {
        EXPECT_EQ(m_defaults->integerForKey(keys::kCustomDocumentSampleRate), rate);
        EXPECT_EQ(m_defaults->integerForKey(keys::kCustomDocumentChannelCount), channels);
        EXPECT_EQ(m_defaults->integerForKey(keys::kCustomDocumentBitDepth), depth);
    }

    ZBNewFileDialogController m_dialog{*m_defaults};
};

TEST_F(NewFileDialog, UntouchedDefaultsGiveTheDefaultFormatOnOK) {
    const int code = run([&] {
        EXPECT_EQ(form().sampleRateBox->currentText(), "44100");
        EXPECT_EQ(form().channelCountBox->currentText(), "Stereo");
        EXPECT_EQ(form().bitDepthBox->currentText(), "16");
        mouse::click(*m_dialog.okButton(), {45, 13});
    });
    EXPECT_EQ(code, kPanelResponseOK);
    // 16 bits become 2 bytes, the last number of the format; Stereo gives the 2 in the middle.
    EXPECT_EQ(m_dialog.format(), (vesk::AudioFormat{44100, 2, 2}));
    expectLastChoice(44100, 2, 16);
}

TEST_F(NewFileDialog, OKStoresTheChoiceForTheNextDialog) {
    const int code = run([&] {
        form().sampleRateBox->setCurrentText("96000");
        // Item 0 is Mono, so the format below has one channel.
        form().channelCountBox->setCurrentIndex(0);
        form().bitDepthBox->setCurrentText("24");
        m_dialog.ok();
    });
    EXPECT_EQ(code, kPanelResponseOK);
    EXPECT_EQ(m_dialog.format(), (vesk::AudioFormat{96000, 1, 3}));
    // A second dialog on the defaults of a new start proves that the choice was saved, not just
    // remembered by the first dialog.
    const auto nextStart = m_private.nextStart();
    ZBNewFileDialogController next(*nextStart);
    next.contentView();
    EXPECT_EQ(next.documentFormatForm().sampleRateBox->currentText(), "96000");
    EXPECT_EQ(next.documentFormatForm().channelCountBox->currentText(), "Mono");
    EXPECT_EQ(next.documentFormatForm().bitDepthBox->currentText(), "24");
}

struct BadEntry {
    const char* name;
    const char* rate;
    const char* depth;
    // Selects which of the two messages the entry must bring up.
    bool rateIsBad;
};

class NewFileDialogBadEntry : public NewFileDialog, public ::testing::WithParamInterface<BadEntry> {};

TEST_P(NewFileDialogBadEntry, ShowsTheMessageDisablesOKAndStoresNothing) {
    const BadEntry entry = GetParam();
    const int code = run([&] {
        form().sampleRateBox->setCurrentText(entry.rate);
        form().bitDepthBox->setCurrentText(entry.depth);
        EXPECT_EQ(m_dialog.messageLine().message(), entry.rateIsBad ? DocumentFormatForm::kSampleRateMessage
                                                                    : DocumentFormatForm::kBitDepthMessage);
        EXPECT_FALSE(m_dialog.okButton()->isEnabled());
        if (std::string(entry.name) == "Depth12")
            saveWindowSnapshot(*m_dialog.window(), "new-document-dialog-message");
        // Neither a click nor Return gets past a disabled OK.
        mouse::click(*m_dialog.okButton(), {45, 13});
        // Goes past the disabled button, so ok() itself has to refuse the entry.
        m_dialog.ok();
        QTest::keyClick(m_dialog.window(), Qt::Key_Return);
        // Lets whatever the click and Return may have posted run before Escape. If one of them had
        // accepted the dialog, the code below would be OK and not Cancel.
        QCoreApplication::processEvents();
        QTest::keyClick(m_dialog.window(), Qt::Key_Escape);
    });
    EXPECT_EQ(code, kPanelResponseCancel);
    expectLastChoice(44100, 2, 16);
    // Nothing was saved, so the file for the defaults must not even have been created.
    EXPECT_FALSE(std::filesystem::exists(m_private.plistPath()));
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores, and each has to be unique.
INSTANTIATE_TEST_SUITE_P(
    Entries, NewFileDialogBadEntry,
    ::testing::Values(BadEntry{"Depth12", "44100", "12", false}, BadEntry{"Depth20", "44100", "20", false},
                      BadEntry{"Depth0", "44100", "0", false}, BadEntry{"RateNotANumber", "abc", "16", true},
                      BadEntry{"Rate0", "0", "16", true}, BadEntry{"Rate400000", "400000", "16", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NewFileDialog, CancelLeavesTheLastChoiceAsItWas) {
    // The dialog object already exists when these are set, so it must read the defaults when it
    // runs and not when it is constructed.
    m_defaults->setIntegerForKey(22050, keys::kCustomDocumentSampleRate);
    m_defaults->setIntegerForKey(1, keys::kCustomDocumentChannelCount);
    m_defaults->setIntegerForKey(8, keys::kCustomDocumentBitDepth);
    const int code = run([&] {
        EXPECT_EQ(form().sampleRateBox->currentText(), "22050");
        form().sampleRateBox->setCurrentText("48000");
        form().channelCountBox->setCurrentIndex(1);
        form().bitDepthBox->setCurrentText("32");
        m_dialog.cancelOperation();
    });
    EXPECT_EQ(code, kPanelResponseCancel);
    // All three controls were changed to other valid values first, so a Cancel that stored
    // anything would show.
    expectLastChoice(22050, 1, 8);
}

TEST_F(NewFileDialog, TheCloseBoxCancels) {
    // The window's own close has to end the modal run too, with the same code as Cancel.
    EXPECT_EQ(run([&] { m_dialog.window()->close(); }), kPanelResponseCancel);
}

} // namespace
