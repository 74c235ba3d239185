/*
 * Tests the go-to and range sheets: what turns OK on or off, which message gives the reason, how a
 * switch of format rewrites a field, and what is remembered. Typing or choosing a format makes the
 * panel check its fields at once; OK then stores the seconds and the format index and hands a
 * response code to the callback given when the sheet began. Most of this runs on a bare window
 * with the rate set to 44100. The last test opens both sheets on a real document, where the
 * callbacks move the cursor and make the selection.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"
#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/panels/PanelMessageLine.h"
#include "morva/panels/TimePositionFormat.h"
#include "morva/panels/ZBCustomLocationPanelController.h"
#include "morva/panels/ZBCustomRangeWindowController.h"
#include "vesk/storage/AudioClip.h"

#include <QMenu>
#include <QTest>

#include <filesystem>
#include <optional>

using namespace panels::test;
namespace keys = MorvaDefaultsKeys;

namespace {

// Positions in the format pop-up, in the order that timePositionModeForItem expects. They are also
// the numbers stored as the format index.
constexpr int kSecondsItem = 0, kClockItem = 1, kSamplesItem = 2;

// Chooses a format as the user does: the pop-up takes the item, then the item sends its action.
void chooseFormat(TimePositionField& field, int item) {
    field.formatChooser->setSelectedItemIndex(item);
    field.formatChooser->menu()->actions().at(item)->trigger();
}

void type(TimePositionField& field, const QString& text) {
    field.field->setText(text);
}

// A window to hang the sheets from, and the code each sheet ended with.
class TimePositionPanels : public DefaultsTest {
protected:
    // The rate is set before the sheet opens, so the stored seconds can be shown as samples from
    // the start. The callback writes into the fixture, which outlives the panels the tests create.
    void begin(TimePositionPanel& panel) {
        panel.setSampleRate(44100);
        panel.beginSheetForWindow(m_window, [this](int code) { m_code = code; });
    }

    NRUIWindow m_window{QRect(100, 100, 600, 300), NRUIWindow::Titled | NRUIWindow::Closable};
    // Empty until a sheet ends, so a test can tell a sheet that is still open from one that ended
    // with some code.
    std::optional<int> m_code;
};

TEST_F(TimePositionPanels, LocationOKFollowsTheCharactersAndAnEmptyFieldPasses) {
    ZBCustomLocationPanelController panel(*m_defaults);
    begin(panel);
    struct Case {
        int item;
        const char* text;
        bool enabled;
        bool message;
    };
    // In seconds "1:30" passes, since its characters are allowed and the number is read up to the
    // colon. As clock times, 61 minutes and 75 seconds use allowed characters but do not read, so
    // they get the other message.
    const Case cases[] = {
        {kSecondsItem, "", true, false},           {kSecondsItem, "12.5", true, false},
        {kSecondsItem, "1:30", true, false},       {kSecondsItem, "a", false, true},
        {kSecondsItem, "-3", false, true},         {kSamplesItem, "441000", true, false},
        {kClockItem, "00:01:30.000", true, false}, {kClockItem, "00:61:00.000", false, true},
        {kClockItem, "00:00:75", false, true},     {kClockItem, "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The format is chosen before the text is set, because a switch rewrites what the field
        // holds.
        chooseFormat(panel.location(), c.item);
        type(panel.location(), c.text);
        EXPECT_EQ(panel.okButton()->isEnabled(), c.enabled);
        // Every disabled OK says why: the characters, or a clock time that does not read.
        const QString why =
            hasOnlyTimePositionCharacters(c.text) ? kClockTimeMessage : kTimeCharactersMessage;
        EXPECT_EQ(panel.messageLine().message(), c.message ? why : QString());
    }
    type(panel.location(), "");
    panel.ok();
    EXPECT_EQ(m_code, kPanelResponseOK);
    // An empty location is taken as the start, 0 seconds.
    EXPECT_DOUBLE_EQ(panel.locationInSeconds(), 0.0);
}

TEST_F(TimePositionPanels, TheGoToSheetSaysWhyOKIsOffInBothStyles) {
    for (const int64_t style : {0, 1}) {
        NRUIColor::switchUIStyle(style);
        ZBCustomLocationPanelController panel(*m_defaults);
        begin(panel);
        type(panel.location(), "-3");
        EXPECT_FALSE(panel.okButton()->isEnabled());
        EXPECT_EQ(panel.messageLine().message(), kTimeCharactersMessage);
        saveWindowSnapshot(*panel.window(),
                           style == 1 ? "go-to-sheet-minus-three-light" : "go-to-sheet-minus-three-dark");
        // Ends the sheet on the shared window before this panel goes and the next style opens its
        // own.
        panel.cancelOperation();
    }
    NRUIColor::switchUIStyle(0);
}

// Unlike the go-to sheet, the range sheet refuses an empty field. Each change below spoils or
// repairs the end field alone, so the message shown must come from it.
TEST_F(TimePositionPanels, RangeOKNeedsBothFields) {
    ZBCustomRangeWindowController panel(*m_defaults);
    begin(panel);
    type(panel.begin(), "1.5");
    type(panel.end(), "");
    EXPECT_FALSE(panel.okButton()->isEnabled());
    EXPECT_EQ(panel.messageLine().message(), kEmptyTimeMessage);
    // Called directly, past the disabled button: the panel has to refuse by itself, and the
    // missing code shows that the sheet did not end.
    panel.ok();
    EXPECT_FALSE(m_code);
    type(panel.end(), "2a");
    EXPECT_FALSE(panel.okButton()->isEnabled());
    EXPECT_EQ(panel.messageLine().message(), kTimeCharactersMessage);
    type(panel.end(), "-3");
    saveWindowSnapshot(*panel.window(), "range-sheet-minus-three");
    type(panel.end(), "2.25");
    EXPECT_TRUE(panel.okButton()->isEnabled());
    EXPECT_EQ(panel.messageLine().message(), QString());
    saveWindowSnapshot(*panel.window(), "range-sheet");
    panel.ok();
    EXPECT_EQ(m_code, kPanelResponseOK);
    EXPECT_DOUBLE_EQ(panel.beginInSeconds(), 1.5);
    EXPECT_DOUBLE_EQ(panel.endInSeconds(), 2.25);
}

TEST_F(TimePositionPanels, AFormatSwitchRewritesTheSameSecondsInOnlyThatField) {
    ZBCustomRangeWindowController panel(*m_defaults);
    begin(panel);
    type(panel.begin(), "3725.5");
    type(panel.end(), "7");
    chooseFormat(panel.begin(), kClockItem);
    EXPECT_EQ(panel.begin().field->text(), "01:02:05.500");
    // The placeholder follows the format as well; it is an example time of 23.5 seconds.
    EXPECT_EQ(panel.begin().field->placeholderText(), "00:00:23.500");
    chooseFormat(panel.begin(), kSamplesItem);
    // 3725.5 * 44100 = 164294550, a whole number, so the switch back to seconds loses nothing.
    EXPECT_EQ(panel.begin().field->text(), "164294550");
    chooseFormat(panel.begin(), kSecondsItem);
    EXPECT_EQ(panel.begin().field->text(), "3725.500");
    // Not even tidied to "07.000": a switch in one field leaves the other's text as typed.
    EXPECT_EQ(panel.end().field->text(), "7");
}

TEST_F(TimePositionPanels, TwentyFiveHoursAsAClockTimeComeBackWhole) {
    ZBCustomLocationPanelController panel(*m_defaults);
    begin(panel);
    chooseFormat(panel.location(), kClockItem);
    type(panel.location(), "25:00:00.000");
    EXPECT_TRUE(panel.okButton()->isEnabled());
    saveWindowSnapshot(*panel.window(), "go-to-sheet");
    chooseFormat(panel.location(), kSecondsItem);
    // 25 * 3600 = 90000. Were the hours wrapped at a day, this would read 3600.
    EXPECT_EQ(panel.location().field->text(), "90000.000");
    chooseFormat(panel.location(), kClockItem);
    panel.ok();
    EXPECT_EQ(m_code, kPanelResponseOK);
    EXPECT_DOUBLE_EQ(panel.locationInSeconds(), 90000.0);
    // What is stored is the time in seconds, whatever the format, with the format index under a
    // key of its own.
    EXPECT_DOUBLE_EQ(m_defaults->doubleForKey(keys::kLocationSeconds), 90000.0);
    EXPECT_EQ(m_defaults->integerForKey(keys::kLocationFormatIndex), kClockItem);
}

TEST_F(TimePositionPanels, OKIsRememberedByTheNextPanelAndCancelStoresNothing) {
    {
        ZBCustomRangeWindowController panel(*m_defaults);
        begin(panel);
        chooseFormat(panel.end(), kSamplesItem);
        type(panel.begin(), "2.5");
        type(panel.end(), "176400");
        panel.ok();
    }
    // Lets the write of the first panel reach the disk, so that the digest is taken of the settled
    // folder.
    pumpMainQueue();
    const auto saved = folderDigest(std::filesystem::path(m_private.plistPath()).parent_path());
    {
        ZBCustomRangeWindowController panel(*m_defaults);
        begin(panel);
        // Rebuilt from the stored 2.5, not from the typed text, hence the padding. The end field
        // keeps its count, 176400, four seconds at 44100 Hz.
        EXPECT_EQ(panel.begin().field->text(), "02.500");
        EXPECT_EQ(panel.end().formatChooser->selectedItemIndex(), kSamplesItem);
        EXPECT_EQ(panel.end().field->text(), "176400");
        type(panel.begin(), "9");
        chooseFormat(panel.end(), kClockItem);
        // Cancels from the keyboard, as a user would, after both fields were changed.
        QTest::keyClick(panel.window(), Qt::Key_Escape);
        EXPECT_EQ(m_code, kPanelResponseCancel);
    }
    pumpMainQueue();
    EXPECT_DOUBLE_EQ(m_defaults->doubleForKey(keys::kRangeBeginSeconds), 2.5);
    EXPECT_EQ(m_defaults->integerForKey(keys::kRangeEndFormatIndex), kSamplesItem);
    // The file is unchanged byte for byte, so cancelling wrote neither the new time nor the new
    // format.
    EXPECT_EQ(folderDigest(std::filesystem::path(m_private.plistPath()).parent_path()), saved);
}

// Seconds past the largest sample position switched to samples are written as the count they are,
// never wrapped to a negative one, and OK is off with the reason in words until the count fits.
TEST_F(TimePositionPanels, ASampleCountPastTheLargestPositionIsRefusedInWords) {
    ZBCustomLocationPanelController panel(*m_defaults);
    begin(panel);
    // The first value is far out of range. The second is the smallest whole number of seconds that
    // is too large: times 44100 it gives 9223372036854788400, just past the largest 64-bit
    // position, 9223372036854775807.
    for (const QString& seconds :
         {QStringLiteral("999999999999999999999"), QStringLiteral("209146758205324")}) {
        SCOPED_TRACE(seconds.toStdString());
        chooseFormat(panel.location(), kSecondsItem);
        type(panel.location(), seconds);
        chooseFormat(panel.location(), kSamplesItem);
        EXPECT_FALSE(panel.location().field->text().startsWith('-'))
            << panel.location().field->text().toStdString();
        EXPECT_FALSE(panel.okButton()->isEnabled());
        EXPECT_EQ(panel.messageLine().message(), kSampleCountMessage);
    }
    saveWindowSnapshot(*panel.window(), "go-to-sheet-sample-count-too-large");
    // One more than the largest position.
    type(panel.location(), "9223372036854775808");
    EXPECT_EQ(panel.messageLine().message(), kSampleCountMessage);
    // The largest position itself, with a leading zero and a fraction that do not count against
    // it. As doubles this and the number before it are equal, so the limit cannot be checked after
    // conversion to double.
    type(panel.location(), "09223372036854775807.5");
    EXPECT_TRUE(panel.okButton()->isEnabled());
    EXPECT_EQ(panel.messageLine().message(), QString());
    panel.cancelOperation();
}

// begin() is left out on purpose, as it would set a rate.
TEST_F(TimePositionPanels, WithoutARateTheSamplesFormatCountsSeconds) {
    m_defaults->setIntegerForKey(kSamplesItem, keys::kLocationFormatIndex);
    m_defaults->setFloatForKey(12.75f, keys::kLocationSeconds);
    ZBCustomLocationPanelController panel(*m_defaults);
    // Called for its effect: with no sheet opened, this is what builds the fields and fills them
    // from the store.
    panel.contentView();
    EXPECT_EQ(panel.location().field->text(), "12");
    // The time is read back from the shown "12", so the .75 that the count cannot express is gone.
    EXPECT_DOUBLE_EQ(panel.locationInSeconds(), 12.0);
}

// The commands that open the sheets, on a real document: the rate is the active audio's.
class TimePositionPanelsOnADocument : public PanelDocumentTest {
protected:
    NRUIWindow m_window{QRect(100, 100, 600, 300), NRUIWindow::Titled | NRUIWindow::Closable};
};

TEST_F(TimePositionPanelsOnADocument, GoToMovesTheCursorAndTheRangeSelects) {
    // The sample rate belongs to the audio clip, which has revisions of its own, so the active
    // document revision is translated first.
    const auto clipRevision =
        m_document->audioClipRevisionIDByDocumentRevisionID(m_project->activeRevisionID());
    const double rate = m_document->audioClip()->audioFormat(clipRevision).sampleRate;
    ZBCustomLocationPanelController goTo(*m_defaults);
    goTo.setSampleRate(rate);
    goTo.beginSheetForWindow(m_window, [&](int code) {
        // The panel itself moves nothing; it supplies the time, and a cancelled sheet must leave
        // the cursor where it is.
        if (code == kPanelResponseOK) m_project->moveCursorToSecondsPosition(goTo.locationInSeconds());
    });
    chooseFormat(goTo.location(), kClockItem);
    type(goTo.location(), "00:00:00.500");
    goTo.ok();
    pumpUntilIdle();
    // Half a second at 44100 Hz.
    EXPECT_EQ(m_project->cursorPosition(), 22050);

    ZBCustomRangeWindowController range(*m_defaults);
    range.setSampleRate(rate);
    range.beginSheetForWindow(m_window, [&](int code) {
        if (code == kPanelResponseOK)
            m_project->selectSecondsRange(range.beginInSeconds(), range.endInSeconds());
    });
    // The two fields use different formats on purpose: 4410 is a sample count, while 0.5 is in
    // seconds and becomes 22050. The selection is a start and a length, so its second number is
    // the difference, 17640.
    chooseFormat(range.begin(), kSamplesItem);
    type(range.begin(), "4410");
    type(range.end(), "0.5");
    range.ok();
    pumpUntilIdle();
    ASSERT_EQ(m_project->allSelections().size(), 1u);
    EXPECT_EQ(m_project->allSelections()[0].range, vesk::Range(4410, 22050 - 4410));
}

} // namespace
