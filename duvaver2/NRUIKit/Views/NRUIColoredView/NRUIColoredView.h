#pragma once
// A plain rectangle or rounded rectangle filled with one colour and, when asked, framed by a
// border of another. An opaque border is the border-coloured shape with the body painted over it
// inset by the border width; a translucent one is filled only as a ring, so that the body colour
// does not mix with it. No setter redraws: the owner marks the view for display. Made with
// uip::View::create<NRUIColoredView>(frame, parent); owned by its parent; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"

#include <optional>

class NRUIColoredView : public NRUIView {
public:
    const uip::Color& fillColor() const { return m_fillColor; }
    void setFillColor(const uip::Color& color);
    const std::optional<uip::Color>& borderColor() const { return m_borderColor; }
    // No colour counts as translucent.
    void setBorderColor(const std::optional<uip::Color>& color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    bool drawsBorder() const { return m_drawsBorder; }
    void setDrawsBorder(bool draws) { m_drawsBorder = draws; }

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIColoredView(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    virtual void drawStroke(uip::Canvas& canvas);
    virtual void drawBackground(uip::Canvas& canvas);

private:
    bool m_strokeHasAlpha = false;
    bool m_drawsBorder = false;
    uip::Color m_fillColor;
    std::optional<uip::Color> m_borderColor;
    double m_borderWidth = 1;
    double m_cornerRadius = 0;
};
