// The form of a document's tags in the export panels and the info window: up to ten text fields,
// an editable genre box with the genre list and, where asked, the compilation check box, inside a
// titled box. It fills from and reads into a WaveDocumentMetadata without trimming or checking
// anything (track, year and tempo are free text). In the export panel what the user types is kept:
// a later fill replaces only the fields the user has not edited since the form was made, and
// emptying the form for a type without tags brings the typed text back with the next fill.
// The controls are owned by the form widget they were added to; main thread only.
#pragma once

#include "vesk/foundation/Types.h"

#include <QHash>
#include <QRectF>
#include <QString>

#include <vector>

class NRUIBox;
class NRUICheckbox;
class NRUITextField;
class QComboBox;
class QWidget;

class MetadataForm {
public:
    static inline const QString kTitle = QStringLiteral("Metadata");
    static inline const QString kUnsupportedTitle =
        QStringLiteral("Metadata (not supported by selected file format)");

    struct Options {
        // The batch export titles each file with its marker's caption: it has no title field.
        bool hasTitle = true;
        bool hasCompilation = false;
        // Off: every fill replaces what the user typed.
        bool keepsTypedText = true;
    };
    // The rows the form needs: the box's height is rowCount() * kRowHeight + kBoxChrome.
    static constexpr double kRowHeight = 28;
    static constexpr double kBoxChrome = 60;
    static constexpr int rowCount(const Options& options) {
        return 5 + int(options.hasTitle) + int(options.hasCompilation);
    }

    // The box and its fields inside `frame` of `form` (y-up, as the panels place controls).
    MetadataForm(QWidget& form, const QRectF& frame, Options options);
    MetadataForm(QWidget& form, const QRectF& frame);

    // Replaces the genre box's items with the genre list.
    void fillGenreBox();
    // Every field the user has not edited gets the metadata's text; edited ones show what was typed.
    // The genre box selects its first row before taking its text, which may be empty.
    void fillFormWithMetadata(const vesk::WaveDocumentMetadata& metadata);
    // Every field and the genre box's text to the empty string.
    void emptyMetaForm();
    // The fields' texts; members without a control keep their defaults.
    vesk::WaveDocumentMetadata metadata() const;
    // Enabled: filled from `metadata` and titled "Metadata"; disabled: emptied and titled as not
    // supported. The fields follow together.
    void setMetaBoxEnabled(bool enabled, const vesk::WaveDocumentMetadata& metadata);
    bool isEnabled() const;

    NRUIBox* metaBox = nullptr;
    NRUITextField* titleField = nullptr;
    NRUITextField* artistField = nullptr;
    NRUITextField* albumField = nullptr;
    NRUITextField* composerField = nullptr;
    NRUITextField* copyrightField = nullptr;
    NRUITextField* commentsField = nullptr;
    NRUITextField* trackNumberField = nullptr;
    NRUITextField* trackNumberMaxField = nullptr;
    NRUITextField* yearField = nullptr;
    NRUITextField* tempoField = nullptr;
    QComboBox* genreBox = nullptr;
    NRUICheckbox* compilationChecker = nullptr;

private:
    struct TextField {
        NRUITextField* field;
        std::string vesk::WaveDocumentMetadata::*member;
    };
    std::vector<TextField> textFields() const;
    // Remembers what the user typed into the control, from now on in place of any fill.
    void noteTyped(QWidget* control, const QString& text);

    bool m_keepsTypedText;
    QHash<QWidget*, QString> m_typed;
};
