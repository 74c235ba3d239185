#pragma once
// A label of light text centred on a dark, rounded, 70 % opaque badge. Made with
// uip::View::create<NRUITagLabel>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"

class NRUITagLabel : public NRUILabel {
public:
    QRectF scanRectBounds() const { return centerScanRect(bounds()); }
    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUITagLabel(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void setup() override;
};
