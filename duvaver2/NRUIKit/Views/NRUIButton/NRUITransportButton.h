#pragma once
// An icon button of a transport bar: a two-colour gradient bezel over a darker outline in fixed
// colours per state (or the base button's flat bezel), made to be lined up edge to edge with its
// neighbours: a closed end is squared off, and a thin divider can mark the right edge. Made with
// uip::View::create<NRUITransportButton>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconButtonEx.h"

class NRUITransportButton : public NRUIIconButtonEx {
public:
    // Each flag redraws when set.
    bool isFlat() const { return m_isFlat; }
    void setIsFlat(bool flat);
    // Leaves a one-point outline visible around the gradient.
    bool strokes() const { return m_strokes; }
    void setStrokes(bool strokes);
    bool drawsDivider() const { return m_drawsDivider; }
    void setDrawsDivider(bool draws);
    bool closedLeft() const { return m_closedLeft; }
    void setClosedLeft(bool closed);
    bool closedRight() const { return m_closedRight; }
    void setClosedRight(bool closed);

    void setState(uint64_t state) override;
    // The gradient's bottom and top colours on screen now.
    uip::Color fillColor01() const;
    uip::Color fillColor02() const;
    // Blue while pressed or switched on, grey otherwise.
    uip::Color dividerColor() const;

    uip::Path bezierPathForKey(const QString& key) const override;

protected:
    explicit NRUITransportButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void drawBezel(uip::Canvas& canvas) override;

private:
    void setFlag(bool& flag, bool value);

    uip::Color m_oldFillColor01;
    uip::Color m_oldFillColor02;
    bool m_isFlat = false;
    bool m_strokes = false;
    bool m_drawsDivider = false;
    bool m_closedLeft = false;
    bool m_closedRight = false;
};
