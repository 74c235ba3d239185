// The little up and down arrows beside a number field: each click moves the field's value by one
// increment within its range; a value typed into the field is where the next click starts from.
// Owned by the form; main thread only.
#pragma once

#include "platform/ui/Responder.h"

#include <QObject>
#include <QRectF>

#include <functional>

class NRUIButton;
class NRUITextField;
class QWidget;

class FieldStepper : public QObject, public uip::Responder {
public:
    struct Range {
        double minimum;
        double maximum;
        double increment;
    };

    // Placed at `frame` (y-up, as the form's controls) beside `field`; `didStep` runs after every
    // click has rewritten the field.
    FieldStepper(QWidget& form, const QRectF& frame, NRUITextField& field, Range range,
                 std::function<void()> didStep);

    double value() const { return m_value; }
    // Takes the field's number, held within the range; a text that is no number keeps the value.
    void takeValueOfField();

    NRUIButton* upButton() const { return m_upButton; }
    NRUIButton* downButton() const { return m_downButton; }

private:
    void step(double direction);

    NRUITextField& m_field;
    Range m_range;
    std::function<void()> m_didStep;
    double m_value;
    NRUIButton* m_upButton;
    NRUIButton* m_downButton;
};
