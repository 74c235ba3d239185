/*
 * Checks the genre list and the form that edits a document's tags. The form is filled from a
 * metadata value and read back as one, so most checks compare whole values after a round trip. It
 * tells text the user typed from text it filled in itself: a refill replaces the latter and keeps
 * the former, and switching the form off and on again must not lose it.
 */
#include "PanelTestSupport.h"

#include "duvaver2/NRUIKit/Views/NRUIBox/NRUIBox.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/GenreList.h"
#include "morva/panels/MetadataForm.h"

#include <QComboBox>
#include <QSet>
#include <QTest>

namespace {

class MetadataFormTest : public ::testing::Test {
protected:
    MetadataFormTest() {
        m_widget.resize(520, 260);
        // The box is filled once here, so a second fill in a test can show that names are not
        // added twice.
        m_form.fillGenreBox();
    }
    // Types as a user does, so the form can tell typed text from filled text.
    static void type(QWidget& control, const QString& text) { QTest::keyClicks(&control, text); }

    QWidget m_widget;
    // Declared after m_widget because it is constructed on it; swapping the two would hand the
    // form a widget that does not exist yet.
    MetadataForm m_form{m_widget, QRectF(0, 0, 520, 250)};
};

vesk::WaveDocumentMetadata tagged() {
    vesk::WaveDocumentMetadata metadata;
    metadata.title = "Morning";
    metadata.artist = "Ana";
    metadata.album = "Days";
    metadata.composer = "Bo";
    metadata.copyright = "(c) 2026";
    metadata.comments = "take 3";
    metadata.trackNumber = "4";
    metadata.trackNumberMax = "12";
    metadata.year = "2026";
    // Not one of the 148 names, so the genre box has to carry it as free text.
    metadata.genre = "Chiptune";
    metadata.tempo = "120";
    return metadata;
}

TEST(GenreList, HoldsThe148NamesInTheirOrder) {
    const QStringList& names = genreList();
    ASSERT_EQ(names.size(), 148);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 148) << "each name once";
    EXPECT_EQ(names.first(), "A Cappella");
    EXPECT_EQ(names.last(), "Vocal");
    // The order is the list's own, not an alphabetical one.
    EXPECT_EQ(names.indexOf("Classical") + 1, names.indexOf("Classic Rock"));
    EXPECT_EQ(names.indexOf("Rave") + 1, names.indexOf("R&B"));
    EXPECT_EQ(names.indexOf("Pop-Folk") + 1, names.indexOf("Pop/Funk"));
    // Pins positions counted from 0, so an insertion or removal further up is noticed.
    EXPECT_EQ(names.indexOf("Drum & Bass"), 43);
    EXPECT_EQ(names.indexOf("Negerpunk"), 89);
}

TEST_F(MetadataFormTest, FillsAndReadsBackEveryFieldAsText) {
    EXPECT_EQ(m_form.genreBox->count(), 148);
    m_form.fillGenreBox();
    EXPECT_EQ(m_form.genreBox->count(), 148) << "filled anew, not appended";
    m_form.fillFormWithMetadata(tagged());
    EXPECT_EQ(m_form.genreBox->currentText(), "Chiptune") << "a genre outside the list shows as typed text";
    EXPECT_EQ(m_form.metadata(), tagged());

    vesk::WaveDocumentMetadata untagged;
    m_form.fillFormWithMetadata(untagged);
    // The first row is selected although the text is empty, so reading must go by the text and not
    // by the index.
    EXPECT_EQ(m_form.genreBox->currentIndex(), 0);
    EXPECT_EQ(m_form.genreBox->currentText(), "");
    EXPECT_EQ(m_form.metadata(), untagged) << "an empty genre reads back empty, not the first name";
}

TEST_F(MetadataFormTest, KeepsWhatTheUserTypedThroughRefillsAndEmptying) {
    m_form.fillFormWithMetadata(tagged());
    m_form.trackNumberField->clear();
    // Track numbers are plain text here, so letters have to survive.
    type(*m_form.trackNumberField, "A-side");
    m_form.titleField->selectAll();
    type(*m_form.titleField, "Evening");
    m_form.genreBox->lineEdit()->selectAll();
    type(*m_form.genreBox->lineEdit(), "Jazz");

    vesk::WaveDocumentMetadata changed = tagged();
    // The artist was not typed over, so the refill has to bring in the new name.
    changed.artist = "Cy";
    m_form.fillFormWithMetadata(changed);
    vesk::WaveDocumentMetadata expected = changed;
    expected.title = "Evening";
    expected.trackNumber = "A-side";
    expected.genre = "Jazz";
    EXPECT_EQ(m_form.metadata(), expected) << "typed fields stay, the others follow the document";

    m_form.setMetaBoxEnabled(false, changed);
    // A disabled form reads as empty metadata, even though the typed text is kept for later.
    EXPECT_EQ(m_form.metadata(), vesk::WaveDocumentMetadata{});
    EXPECT_FALSE(m_form.titleField->isEnabled());
    EXPECT_FALSE(m_form.isEnabled());
    EXPECT_EQ(m_form.metaBox->title(), MetadataForm::kUnsupportedTitle);
    m_form.setMetaBoxEnabled(true, changed);
    EXPECT_EQ(m_form.metadata(), expected) << "typed text comes back with the form";
    EXPECT_EQ(m_form.metaBox->title(), MetadataForm::kTitle);
}

} // namespace
