#pragma once
// The toolkit's scroller: a bar of its own thickness, whatever the widget style says, that floats
// over the edge of a scroll view's content and shows and moves the position of a scroll bar it
// does not own (the scroll area's own, hidden one). Its slot is filled with a colour of its own;
// a knob at least 15 points wide is a translucent white rounded bar inset 4 points at either
// side, a narrower one the same bar without the inset. A click in the slot pages toward it, the
// knob drags, the wheel scrolls. Owned by the scroll view it floats over; main thread only.

#include "platform/ui/Color.h"

#include <QRectF>
#include <QScrollBar>
#include <QWidget>

class NRUITransparentScroller : public QWidget {
public:
    // How thick the scroller is drawn across its scrolling direction.
    static constexpr int kThickness = 15;

    // Follows `model`, which must outlive the scroller or be destroyed with it.
    explicit NRUITransparentScroller(QScrollBar& model, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return m_model->orientation(); }
    QScrollBar& model() const { return *m_model; }
    // True while the model can scroll: the scroll view shows the scroller only then.
    bool canScroll() const { return m_model->maximum() > m_model->minimum(); }

    const uip::Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const uip::Color& color);

    // The knob's rectangle, y up.
    QRectF knobRect() const;
    // The rounded bar drawn for the knob: from 15 points across inset 4 points at either side,
    // narrower ones as they are.
    static QRectF drawnKnobRect(const QRectF& knob, Qt::Orientation orientation = Qt::Vertical);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Along the scrolling direction, in Qt's top-down (or left-right) widget coordinates.
    double trackLength() const;
    double knobLength() const;
    double knobStart() const;
    double alongTrack(const QPointF& point) const;

    QScrollBar* m_model;
    uip::Color m_backgroundColor;
    // While the knob is dragged: where along it the mouse took it.
    double m_grabOffset = -1;
};
