/*
 * Builds the tag controls and copies text between them and a metadata record. textFields pairs
 * each text field with its record member, and filling, emptying, reading and enabling loop over
 * that list, so a new text tag needs an entry there; the genre box and the check box are handled
 * separately. Edits pass through noteTyped into m_typed, whose text a fill prefers to the
 * record's. The signal handlers capture this, so the object must stay at its address for as long
 * as the controls can signal.
 */
#include "morva/panels/MetadataForm.h"

#include "duvaver2/NRUIKit/Views/NRUIBox/NRUIBox.h"
#include "duvaver2/NRUIKit/Views/NRUICheckbox/NRUICheckbox.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/GenreList.h"
#include "morva/panels/PanelForm.h"
#include "platform/ui/View.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

constexpr double kLabelWidth = 74;
constexpr double kFieldHeight = 22;

} // namespace

MetadataForm::MetadataForm(QWidget& form, const QRectF& frame) : MetadataForm(form, frame, Options()) {}

MetadataForm::MetadataForm(QWidget& form, const QRectF& frame, Options options)
    : m_keepsTypedText(options.keepsTypedText) {
    // The box is a sibling of the fields, not their parent; made first, it lies beneath them,
    // since Qt stacks later children on top.
    metaBox = uip::View::create<NRUIBox>(frame, &form);
    metaBox->setTitle(kTitle);

    const double inset = 12;
    // The three insets are the two edges and the gap between the columns: a frame 400 wide gives
    // halves of (400 - 36) / 2 = 182.
    const double half = (frame.width() - 3 * inset) / 2;
    const double leftX = frame.x() + inset;
    const double rightX = leftX + half + inset;
    // Rows count from the top; without a title field every row moves up one.
    const int shift = options.hasTitle ? 0 : -1;
    // QRectF::bottom() is y plus height, the upper edge when y grows upward. In a frame from 0 to
    // 200, row 1 lies at 200 - 30 - 56 = 114, or at 142 without a title.
    auto rowY = [&](int row) { return frame.bottom() - 30 - (row + shift + 1) * kRowHeight; };
    auto addField = [&](const QString& label, double x, int row, double width) {
        addFormLabel(form, QRectF(x, rowY(row), kLabelWidth - 6, kFieldHeight), label);
        return addFormTextField(form, QRectF(x + kLabelWidth, rowY(row), width - kLabelWidth, kFieldHeight));
    };
    const double full = frame.width() - 2 * inset;
    if (options.hasTitle) titleField = addField(QStringLiteral("Title"), leftX, 0, full);
    artistField = addField(QStringLiteral("Artist"), leftX, 1, half);
    albumField = addField(QStringLiteral("Album"), rightX, 1, half);
    composerField = addField(QStringLiteral("Composer"), leftX, 2, half);
    copyrightField = addField(QStringLiteral("Copyright"), rightX, 2, half);
    commentsField = addField(QStringLiteral("Comments"), leftX, 3, full);
    yearField = addField(QStringLiteral("Year"), rightX, 4, half);
    tempoField = addField(QStringLiteral("Tempo"), rightX, 5, half);
    // Label, two equal fields and 24 for "of" share one half: 182 leaves (182 - 74 - 24) / 2 = 42
    // for each field. addField takes the label's width off again, so it is added to the width
    // passed below.
    const double trackWidth = (half - kLabelWidth - 24) / 2;
    trackNumberField = addField(QStringLiteral("Track"), leftX, 5, kLabelWidth + trackWidth);
    addFormLabel(form, QRectF(leftX + kLabelWidth + trackWidth, rowY(5), 24, kFieldHeight),
                 QStringLiteral("of"), false)
        ->setAlignment(NRUILabel::Center);
    trackNumberMaxField = addFormTextField(
        form, QRectF(leftX + kLabelWidth + trackWidth + 24, rowY(5), trackWidth, kFieldHeight));
    addFormLabel(form, QRectF(leftX, rowY(4), kLabelWidth - 6, kFieldHeight), QStringLiteral("Genre"));
    genreBox =
        addFormComboBox(form, QRectF(leftX + kLabelWidth, rowY(4), half - kLabelWidth, kFieldHeight), true);
    if (options.hasCompilation) {
        compilationChecker =
            uip::View::create<NRUICheckbox>(QRectF(leftX + kLabelWidth, rowY(6), half, kFieldHeight), &form);
        compilationChecker->setTitle(QStringLiteral("Part of a compilation"));
    }

    // textEdited reports the user's edits and not setText, so a fill is never recorded as typed
    // text.
    for (const TextField& text : textFields())
        QObject::connect(text.field, &QLineEdit::textEdited, text.field,
                         [this, field = text.field](const QString& typed) { noteTyped(field, typed); });
    QObject::connect(genreBox->lineEdit(), &QLineEdit::textEdited, genreBox,
                     [this](const QString& typed) { noteTyped(genreBox, typed); });
    // Picking a row is no edit of the line, so it is recorded here; activated stays silent when
    // code changes the index.
    QObject::connect(genreBox, &QComboBox::activated, genreBox,
                     [this](int row) { noteTyped(genreBox, genreBox->itemText(row)); });
}

std::vector<MetadataForm::TextField> MetadataForm::textFields() const {
    using M = vesk::WaveDocumentMetadata;
    std::vector<TextField> fields{{artistField, &M::artist},
                                  {albumField, &M::album},
                                  {composerField, &M::composer},
                                  {copyrightField, &M::copyright},
                                  {commentsField, &M::comments},
                                  {trackNumberField, &M::trackNumber},
                                  {trackNumberMaxField, &M::trackNumberMax},
                                  {yearField, &M::year},
                                  {tempoField, &M::tempo}};
    // Without a title field the pair is left out, which spares the loops a null check.
    if (titleField) fields.insert(fields.begin(), {titleField, &M::title});
    return fields;
}

// An empty text is recorded too, so a field the user cleared stays clear at the next fill. With
// m_keepsTypedText off, m_typed stays empty and the record's text wins.
void MetadataForm::noteTyped(QWidget* control, const QString& text) {
    if (m_keepsTypedText) m_typed.insert(control, text);
}

void MetadataForm::fillGenreBox() {
    // Rebuilding the items also replaces the edit text, so this belongs before a fill, not after
    // it.
    genreBox->clear();
    genreBox->addItems(genreList());
}

void MetadataForm::fillFormWithMetadata(const vesk::WaveDocumentMetadata& metadata) {
    for (const TextField& text : textFields())
        text.field->setText(m_typed.value(text.field, QString::fromStdString(metadata.*text.member)));
    // Selecting a row writes its name into the edit text, so it has to come before setEditText.
    genreBox->setCurrentIndex(0);
    genreBox->setEditText(m_typed.value(genreBox, QString::fromStdString(metadata.genre)));
    if (compilationChecker) compilationChecker->setOn(metadata.partOfCompilation);
}

// m_typed is left untouched; clearing it here would lose the user's edits for the next fill.
void MetadataForm::emptyMetaForm() {
    for (const TextField& text : textFields())
        text.field->setText(QString());
    genreBox->setEditText(QString());
}

// Reads what the controls show, not m_typed: after emptyMetaForm the texts come back empty even
// where edits are remembered.
vesk::WaveDocumentMetadata MetadataForm::metadata() const {
    vesk::WaveDocumentMetadata metadata;
    for (const TextField& text : textFields())
        metadata.*text.member = text.field->text().toStdString();
    metadata.genre = genreBox->currentText().toStdString();
    if (compilationChecker) metadata.partOfCompilation = compilationChecker->isOn();
    return metadata;
}

// The metadata is used only when enabling, and enabling an already enabled form fills it again.
void MetadataForm::setMetaBoxEnabled(bool enabled, const vesk::WaveDocumentMetadata& metadata) {
    if (enabled)
        fillFormWithMetadata(metadata);
    else
        emptyMetaForm();
    metaBox->setTitle(enabled ? kTitle : kUnsupportedTitle);
    metaBox->setNeedsDisplay();
    for (const TextField& text : textFields())
        text.field->setEnabled(enabled);
    genreBox->setEnabled(enabled);
}

// The genre box can answer for the text fields because setMetaBoxEnabled switches them together.
bool MetadataForm::isEnabled() const {
    return genreBox->isEnabled();
}
