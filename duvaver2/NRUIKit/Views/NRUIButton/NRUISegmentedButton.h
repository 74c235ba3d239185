#pragma once
// A titled button drawn as one segment of a row: a closed end is squared off so that it butts
// against its neighbour, and a divider line can mark each closed edge. Made with
// uip::View::create<NRUISegmentedButton>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"

class NRUISegmentedButton : public NRUIButton {
public:
    // Each flag redraws when set.
    bool drawsDivider() const { return m_drawsDivider; }
    void setDrawsDivider(bool draws);
    bool closedLeft() const { return m_closedLeft; }
    void setClosedLeft(bool closed);
    bool closedRight() const { return m_closedRight; }
    void setClosedRight(bool closed);

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUISegmentedButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    virtual void drawDivider(uip::Canvas& canvas);

private:
    void setFlag(bool& flag, bool value);

    bool m_drawsDivider = false;
    bool m_closedLeft = false;
    bool m_closedRight = false;
};
