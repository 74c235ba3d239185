/*
 * Keeps a number beside the field's text and changes it from two arrow buttons. Typing updates the
 * number and leaves the text alone; a click computes the next number, rewrites the text, then runs
 * the callback. Text set by code emits no textEdited, so whoever sets it must call
 * takeValueOfField.
 */
#include "morva/panels/FieldStepper.h"

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUITextField/NRUITextField.h"
#include "morva/panels/EnteredNumber.h"
#include "morva/panels/PanelForm.h"

#include <algorithm>
#include <cmath>

FieldStepper::FieldStepper(QWidget& form, const QRectF& frame, NRUITextField& field, Range range,
                           std::function<void()> didStep)
    : QObject(&form), m_field(field), m_range(range), m_didStep(std::move(didStep)), m_value(range.minimum) {
    const double half = frame.height() / 2;
    m_upButton = addFormButton(form, QRectF(frame.x(), frame.y() + half, frame.width(), half),
                               QStringLiteral("▴"), this, "stepUp:");
    m_downButton = addFormButton(form, QRectF(frame.x(), frame.y(), frame.width(), half), QStringLiteral("▾"),
                                 this, "stepDown:");
    respondTo("stepUp:", [this](QObject*) { step(1); });
    respondTo("stepDown:", [this](QObject*) { step(-1); });
    connect(&field, &NRUITextField::textEdited, this, [this] { takeValueOfField(); });
}

void FieldStepper::takeValueOfField() {
    if (const std::optional<double> typed = enteredNumber(m_field.text()))
        m_value = std::clamp(*typed, m_range.minimum, m_range.maximum);
}

// The 1e-9 absorbs rounding: 0.3 / 0.1 gives 2.9999999999999996, whose floor of 2 would make a
// step up land on 0.3 again.
void FieldStepper::step(double direction) {
    // Steps land on whole increments, so a typed 2.37 goes to 3 or 2 and not to 3.37.
    const double steps = direction > 0 ? std::floor(m_value / m_range.increment + 1e-9) + 1
                                       : std::ceil(m_value / m_range.increment - 1e-9) - 1;
    // Increments count from zero, not from the minimum, so a bound that is no multiple is reached
    // only through this clamp.
    m_value = std::clamp(steps * m_range.increment, m_range.minimum, m_range.maximum);
    m_field.setText(QString::number(m_value));
    if (m_didStep) m_didStep();
}
