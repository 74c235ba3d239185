#pragma once
// The scroll view's overlay: a band along its top edge that fades from the shadow colour at
// `opacity` to clear. It covers the whole scroll view and is transparent to the mouse, so clicks
// reach the content beneath. Made and owned by NRUIScrollView; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Gradient.h"

class NRUIScrollViewInnerShadowView : public NRUIView {
public:
    // An overlay as archived: its shadow colour, height and opacity (missing ones read as 0).
    static NRUIScrollViewInnerShadowView* createWithCoder(const foundation::PlistValue::Dictionary& coder,
                                                          QWidget* parent = nullptr);
    // The height, the opacity and the stored (unshifted) shadow colour.
    void encodeWithCoder(foundation::PlistValue::Dictionary& coder) const;

    float height() const { return m_height; }
    // Stores only; the band takes the height at the next display.
    void setHeight(float height) { m_height = height; }
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);

    // The colour at the band's top edge: the stored shadow colour shifted by the current
    // brightness, with the alpha replaced by the opacity. Derived afresh from the stored colour,
    // so repeated updates never shift it twice.
    uip::Color shadowColor() const;
    uip::Gradient shadowGradient() const;

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIScrollViewInnerShadowView(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

private:
    float m_height = 3.0f;
    float m_opacity = 0.0f;
};
