/*
 * Builds one row per entry, fills the rows from the defaults, and checks them all again after each
 * text or format change. The sample rate is handed to the fields on every conversion, so it must
 * be set before the window loads: at the initial 1.0, two stored seconds would show as 2 samples.
 * Values reach the defaults only through ok().
 */
#include "morva/panels/TimePositionPanel.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/PanelMessageLine.h"
#include "morva/panels/TimePositionFormat.h"

namespace {

constexpr int kWidth = 400;
constexpr int kRowStep = 34;
constexpr int kTopMargin = 20;
constexpr int kBottomArea = 86; // message line and buttons

} // namespace

// The base is initialised before the members, so rows has not been moved from yet when the height
// is computed; two rows give 20 + 68 + 86 = 174.
TimePositionPanel::TimePositionPanel(QString title, std::vector<Row> rows, bool emptyFieldPasses,
                                     foundation::UserDefaults& defaults)
    : PanelController(std::move(title),
                      QSize(kWidth, kTopMargin + int(rows.size()) * kRowStep + kBottomArea)),
      m_defaults(defaults), m_rows(std::move(rows)), m_emptyFieldPasses(emptyFieldPasses) {
    respondTo("formatterDidChange:", [this](QObject* sender) { formatterDidChange(sender); });
    respondTo("ok:", [this](QObject*) { ok(); });
}

TimePositionPanel::~TimePositionPanel() = default;

void TimePositionPanel::loadContent(QWidget& content) {
    const double height = content.height();
    m_fields.reserve(m_rows.size());
    for (size_t index = 0; index < m_rows.size(); ++index) {
        // Measured upward from the bottom edge: in a height of 174 the first row lies at 130 and
        // the second at 96.
        const double y = height - kTopMargin - 24 - double(index) * kRowStep;
        addFormLabel(content, QRectF(16, y + 3, 70, 18), m_rows[index].label);
        auto& field = m_fields.emplace_back(content, QRectF(94, y, 160, 24), QRectF(264, y, 120, 24), this,
                                            "formatterDidChange:", m_rows[index].keys);
        QObject::connect(field.field, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    }
    m_okButton = addOkAndCancelButtons(content, this);
    m_messageLine = std::make_unique<PanelMessageLine>(
        *addFormLabel(content, QRectF(16, 56, kWidth - 32, 18), QString(), false), m_okButton);
}

void TimePositionPanel::windowDidLoad() {
    for (auto& field : m_fields)
        field.restore(m_defaults, m_sampleRate);
    // Needed although restoring can trigger it too, because setting a text equal to the present
    // one signals no change.
    controlTextDidChange();
}

void TimePositionPanel::formatterDidChange(QObject* sender) {
    for (auto& field : m_fields)
        if (field.isFormatSender(sender)) field.formatterDidChange(m_sampleRate);
    controlTextDidChange();
}

void TimePositionPanel::controlTextDidChange() {
    // The fields are connected before the message line exists, so an early change can find none.
    if (!m_messageLine) return;
    bool allowed = true;
    QString message;
    for (const auto& field : m_fields) {
        const bool missing = !m_emptyFieldPasses && field.isEmpty();
        allowed = allowed && field.hasOnlyAllowedCharacters() && !missing;
        // The first field with a complaint keeps the line; later ones still count towards allowed.
        if (message.isEmpty()) message = missing ? kEmptyTimeMessage : field.validationMessage();
    }
    m_messageLine->show(message, allowed);
}

void TimePositionPanel::ok() {
    if (!m_okButton || !m_okButton->isEnabled()) return;
    for (const auto& field : m_fields)
        field.save(m_defaults, m_sampleRate);
    endWithCode(kPanelResponseOK);
}

double TimePositionPanel::secondsOfField(size_t index) const {
    return index < m_fields.size() ? m_fields[index].seconds(m_sampleRate) : 0.0;
}
