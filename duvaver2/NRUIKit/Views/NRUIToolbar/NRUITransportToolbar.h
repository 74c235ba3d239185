#pragma once
// The transport area's toolbar: a flat bar in the colours of the application's colour scheme
// ("DEFAULT" or the high-contrast "HIOCTANE"), a stroke along its top edge and a divider 28 points
// from its right end. Its scheme colours are drawn as they are, whatever the brightness. Made with
// uip::View::create<NRUITransportToolbar>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUIToolbar/NRUISecondaryToolbar.h"

class NRUITransportToolbar : public NRUISecondaryToolbar {
public:
    // Takes the scheme's colours (the name in any case); an unknown name logs and takes DEFAULT.
    void configureColorScheme(const QString& name);
    // The same, then redraws.
    void switchColorScheme(const QString& name);
    const uip::Color& strokeColor() const { return m_strokeColor; }
    const uip::Color& backgroundColor() const { return m_backgroundColor; }

    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUITransportToolbar(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    virtual void drawDivider(uip::Canvas& canvas);

private:
    uip::Color m_strokeColor;
    uip::Color m_backgroundColor;
};
