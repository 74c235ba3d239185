#pragma once
// The background of a transport area: a status bar without text in fixed light greys, raised,
// with no border and a stroke above its highlight line along the top edge. Made with
// uip::View::create<NRUITransportBackground>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUIStatusBar/NRUIStatusBar.h"

class NRUITransportBackground : public NRUIStatusBar {
public:
    // The status bar's text colour for the look, then the fixed greys whatever the look.
    void setIsInlay(bool inlay) override;

    uip::Path bezierPathForKey(const QString& key) const override;

protected:
    explicit NRUITransportBackground(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void drawBackground(uip::Canvas& canvas) override;
};
