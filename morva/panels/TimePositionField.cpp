/*
 * Keeps a text field, its format pop-up and the mode the text is read in together. The text itself
 * holds the value: seconds are parsed from it on each request, and a change of format goes through
 * seconds. The mode follows the pop-up only in restore and formatterDidChange, so between a
 * selection and that call the text is still read in the old format.
 */
#include "morva/panels/TimePositionField.h"

#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/PanelForm.h"
#include "morva/panels/TimePositionFormat.h"

#include <QMenu>

TimePositionField::TimePositionField(QWidget& form, const QRectF& fieldFrame, const QRectF& popupFrame,
                                     QObject* panel, const std::string& formatAction, Keys keys)
    : m_keys(keys) {
    field = addFormTextField(form, fieldFrame);
    formatChooser = addFormPopupButton(
        form, popupFrame,
        {QStringLiteral("Seconds"), QStringLiteral("Clock Time"), QStringLiteral("Samples")}, panel,
        formatAction);
}

void TimePositionField::restore(const foundation::UserDefaults& defaults, double sampleRate) {
    const int64_t item = defaults.integerForKey(m_keys.formatIndex);
    const auto items = formatChooser->menu()->actions().size();
    // An item outside the menu is ignored and the pop-up keeps its selection. The mode is then
    // taken through the item mapping, because items and modes are numbered differently: item 1 is
    // clock time, which is mode 2.
    if (item >= 0 && item < items) formatChooser->setSelectedItemIndex(item);
    mode = timePositionModeForItem(formatChooser->selectedItemIndex());
    updateTextFieldWithSeconds(defaults.doubleForKey(m_keys.seconds), mode, sampleRate);
}

void TimePositionField::formatterDidChange(double sampleRate) {
    // Read before the mode changes: 90 in seconds becomes 00:01:30.000, while under the new mode
    // it would fail as a clock time and give 0.
    const double value = secondsForString(field->text(), mode, sampleRate);
    mode = timePositionModeForItem(formatChooser->selectedItemIndex());
    updateTextFieldWithSeconds(value, mode, sampleRate);
}

bool TimePositionField::isFormatSender(const QObject* sender) const {
    const auto& menu = formatChooser->menu();
    return menu && menu->actions().contains(sender);
}

void TimePositionField::updateTextFieldWithSeconds(double seconds, int32_t newMode, double sampleRate) {
    const auto text = textForSeconds(seconds, newMode, sampleRate);
    if (!text) return;
    field->setText(*text);
    field->setPlaceholderString(*placeholderForMode(newMode));
}

double TimePositionField::seconds(double sampleRate) const {
    return secondsForString(field->text(), mode, sampleRate);
}

void TimePositionField::save(foundation::UserDefaults& defaults, double sampleRate) const {
    defaults.setFloatForKey(static_cast<float>(seconds(sampleRate)), m_keys.seconds);
    defaults.setIntegerForKey(formatChooser->selectedItemIndex(), m_keys.formatIndex);
}

bool TimePositionField::hasOnlyAllowedCharacters() const {
    return hasOnlyTimePositionCharacters(field->text());
}

bool TimePositionField::isEmpty() const {
    return field->text().isEmpty();
}

QString TimePositionField::validationMessage() const {
    if (!hasOnlyAllowedCharacters()) return kTimeCharactersMessage;
    if (mode == kTimePositionSamples && !fitsSampleCount(field->text())) return kSampleCountMessage;
    // An empty clock time passes here; whether a field may be empty is the panel's decision.
    if (mode != kTimePositionClockTime || isEmpty()) return {};
    return secondsFromClockTime(field->text()) ? QString() : kClockTimeMessage;
}
