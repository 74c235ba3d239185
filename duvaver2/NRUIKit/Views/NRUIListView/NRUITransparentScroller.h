#pragma once
// The list's vertical scroll bar: its slot filled with a colour of its own and, from 15 points
// wide, a translucent white rounded knob; a narrower knob is the style's own.
// Owned by the scroll view it is installed in; main thread only.

#include "platform/ui/Color.h"

#include <QRectF>
#include <QScrollBar>

class NRUITransparentScroller : public QScrollBar {
public:
    explicit NRUITransparentScroller(QWidget* parent = nullptr);

    const uip::Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const uip::Color& color);

    // The knob's rectangle, y up.
    QRectF knobRect() const;
    // The rounded bar drawn for a knob at least 15 points wide: inset 4 points at either side;
    // empty for a narrower knob.
    static QRectF drawnKnobRect(const QRectF& knob);

protected:
    void paintEvent(QPaintEvent* /*event*/) override;

private:
    uip::Color m_backgroundColor;
};
