#pragma once
// The bar form of the progress display: rounded corners, an optional shadow beyond the fill and
// optional diagonal stripes that move one point each time the bar is drawn (no timer of its own).
// Made with uip::View::create<NRUIProgressBar>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUIProgressIndicator/NRUIProgressIndicator.h"

#include <cstdint>

class NRUIProgressBar : public NRUIProgressIndicator {
public:
    bool drawsStripes() const { return m_drawsStripes; }
    void setDrawsStripes(bool draws) { m_drawsStripes = draws; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    // The stripe pattern's shift in points, 0 .. twice the stripe width.
    int64_t progressOffset() const { return m_progressOffset; }

    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;
    uip::Path stripeWithOriginBounds(const QPointF& origin, const QRectF& bounds) const;

protected:
    explicit NRUIProgressBar(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void drawFill(uip::Canvas& canvas) override;
    void drawStripes(uip::Canvas& canvas);

private:
    QRectF fillRect() const;

    double m_defaultStripeWidth = 13;
    double m_fillShadowWidth = 0;
    int64_t m_progressOffset = 0;
    bool m_drawsStripes = false;
    double m_cornerRadius = 4;
};
