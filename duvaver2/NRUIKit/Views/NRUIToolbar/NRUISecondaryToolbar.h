#pragma once
// A flat toolbar: the theme's background one level lighter, a stroke along its bottom edge and a
// soft shadow falling from its top edge and, when asked, from its sides. Arranges its items as
// NRUIToolbar does. Made with uip::View::create<NRUISecondaryToolbar>(frame, parent); main thread.

#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUIToolbar.h"

class NRUISecondaryToolbar : public NRUIToolbar {
public:
    bool innerShadow() const { return m_innerShadow; }
    void setInnerShadow(bool shadow) { m_innerShadow = shadow; }
    bool rightInnerShadow() const { return m_rightInnerShadow; }
    void setRightInnerShadow(bool shadow) { m_rightInnerShadow = shadow; }
    bool leftInnerShadow() const { return m_leftInnerShadow; }
    void setLeftInnerShadow(bool shadow) { m_leftInnerShadow = shadow; }
    // The depth of the top band; the side strips are a third of it wide.
    double shadowHeight() const { return m_shadowHeight; }
    void setShadowHeight(double height) { m_shadowHeight = height; }

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUISecondaryToolbar(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    virtual void drawInnerShadow(uip::Canvas& canvas);

private:
    bool m_innerShadow = true;
    bool m_rightInnerShadow = false;
    bool m_leftInnerShadow = false;
    double m_shadowHeight = 3;
};
