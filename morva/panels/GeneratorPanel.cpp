/*
 * Lays out the duration, a subclass's parameters and two pop-ups in rows, and moves the entries
 * between these controls and user defaults. Typing in a field or clicking a stepper leads to
 * updateMessageLine, and the message it leaves decides canApply. The controls come from
 * loadContent, which must have run before defaults are loaded or saved or the message is updated;
 * the getters for the duration and the modes also work without them.
 */
#include "morva/panels/GeneratorPanel.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/EnteredNumber.h"
#include "morva/panels/GeneratorModes.h"
#include "morva/panels/PanelForm.h"
#include "platform/foundation/UserDefaults.h"

namespace {

constexpr int kWidth = 340;
constexpr int kRowHeight = 32;
constexpr int kTopMargin = 20;
constexpr int kBottomArea = 68; // the message line and the buttons
constexpr int kMessageY = 48;   // just above the buttons, so no band stays empty without a message
constexpr double kLongestDurationSeconds = 24.0 * 60.0 * 60.0;

int heightFor(int rows) {
    return kTopMargin + rows * kRowHeight + kBottomArea;
}

} // namespace

float fieldFloat(const NRUITextField* field) {
    return field ? float(enteredNumber(field->text()).value_or(0.0)) : 0.0f;
}

// The 3 extra rows are the duration and the two pop-ups: one parameter gives a height of 20 + 4 *
// 32 + 68 = 216.
GeneratorPanel::GeneratorPanel(QString title, int parameterRows, foundation::UserDefaults& defaults,
                               Keys keys, Warnings warnings)
    : PanelController(std::move(title), QSize(kWidth, heightFor(parameterRows + 3))), m_defaults(defaults),
      m_parameterRows(parameterRows), m_keys(keys), m_warnings(warnings) {}

GeneratorPanel::~GeneratorPanel() = default;

GeneratorPanel::ParameterField GeneratorPanel::addParameterField(QWidget& content, int row,
                                                                 const QString& label, const QString& unit,
                                                                 FieldStepper::Range steps) {
    // Rows count downward while y grows upward, and 24 is the field's height: in content 216 high,
    // row 0 lies at y 172 and row 1 at 140.
    const double y = content.height() - kTopMargin - 24 - row * kRowHeight;
    addFormLabel(content, QRectF(16, y + 3, 110, 18), label);
    NRUITextField* field = addFormTextField(content, QRectF(134, y, 100, 24));
    auto* stepper =
        new FieldStepper(content, QRectF(237, y, 14, 24), *field, steps, [this] { updateMessageLine(); });
    // These pointers are borrowed: the form is the stepper's QObject parent and deletes it.
    m_steppers.push_back(stepper);
    addFormLabel(content, QRectF(256, y + 3, 60, 18), unit, false);
    QObject::connect(field, &NRUITextField::textEdited, this, [this] { updateMessageLine(); });
    return {field, stepper};
}

void GeneratorPanel::loadContent(QWidget& content) {
    const ParameterField duration =
        addParameterField(content, 0, QStringLiteral("Duration:"), QStringLiteral("seconds"),
                          {0.0, kLongestDurationSeconds, 1.0});
    m_durationTextField = duration.textField;
    m_durationStepper = duration.stepper;
    // Rows 1 to m_parameterRows belong to the subclass; a field on a later row would land on the
    // pop-ups below.
    loadParameterFields(content);
    const auto popUpRow = [&](int row, const QString& label, const QStringList& items) {
        const double y = content.height() - kTopMargin - 24 - row * kRowHeight;
        addFormLabel(content, QRectF(16, y + 3, 110, 18), label);
        return addFormPopupButton(content, QRectF(134, y, 160, 24), items, this, std::string());
    };
    m_writeModePopUp = popUpRow(m_parameterRows + 1, QStringLiteral("Mode:"), generatorWriteModeTitles());
    m_locationModePopUp =
        popUpRow(m_parameterRows + 2, QStringLiteral("Location:"), generatorLocationTitles());
    m_applyButton = addOkAndCancelButtons(content, this, QStringLiteral("Apply"));
    // Made last because it takes the Apply button, which must exist by then.
    m_messageLine = std::make_unique<PanelMessageLine>(
        *addFormLabel(content, QRectF(16, kMessageY, kWidth - 32, 18), QString(), false), m_applyButton);
}

void GeneratorPanel::windowDidLoad() {
    loadDefaults();
}

void GeneratorPanel::loadDefaults() {
    // The lines below use controls made in loadContent, so the content is asked for first.
    contentView();
    // QString::number writes six significant digits by default, so a stored float 0.1 shows as
    // "0.1" and not with its rounding tail.
    m_durationTextField->setText(QString::number(double(m_defaults.floatForKey(m_keys.duration))));
    loadParameterDefaults();
    // setText emits no textEdited, so without this the steppers would go on from their earlier
    // values, on a first load their minimum.
    for (FieldStepper* stepper : m_steppers)
        stepper->takeValueOfField();
    m_writeModePopUp->setSelectedItemIndex(m_defaults.integerForKey(m_keys.writeMode));
    m_locationModePopUp->setSelectedItemIndex(m_defaults.integerForKey(m_keys.locationMode));
    updateMessageLine();
}

void GeneratorPanel::saveDefaults() {
    m_defaults.setFloatForKey(durationSeconds(), m_keys.duration);
    saveParameterDefaults();
    // Both pop-ups are stored by row, as loadDefaults reads them, not by mode number: "At Cursor"
    // is saved as 0 although its mode is 3.
    m_defaults.setIntegerForKey(m_writeModePopUp->selectedItemIndex(), m_keys.writeMode);
    m_defaults.setIntegerForKey(m_locationModePopUp->selectedItemIndex(), m_keys.locationMode);
}

float GeneratorPanel::durationSeconds() const {
    return fieldFloat(m_durationTextField);
}

// Without a pop-up the row counts as -1, which logs the warning and gives insert.
int32_t GeneratorPanel::generatorWriteMode() const {
    return generatorWriteModeForItem(m_writeModePopUp ? m_writeModePopUp->selectedItemIndex() : -1,
                                     m_warnings.writeMode);
}

int32_t GeneratorPanel::generatorLocationMode() const {
    return generatorLocationModeForItem(m_locationModePopUp ? m_locationModePopUp->selectedItemIndex() : -1,
                                        m_warnings.locationMode);
}

// The duration is checked first, and parameterMessage is asked only once it passes, so one message
// shows at a time. The stepper can go down to 0, which is refused here.
void GeneratorPanel::updateMessageLine() {
    const std::optional<double> duration = enteredNumber(m_durationTextField->text());
    if (!duration || *duration <= 0.0 || *duration > kLongestDurationSeconds) {
        m_messageLine->show(QStringLiteral("Enter a duration greater than 0 seconds."));
        return;
    }
    m_messageLine->show(parameterMessage());
}

// False until the message line exists; after that it reflects the last updateMessageLine and
// checks no entry afresh.
bool GeneratorPanel::canApply() const {
    return m_messageLine && !m_messageLine->isShowing();
}
