#pragma once
// A button that shows an icon, with an optional title to its right: the icon sits on its own
// layer, grows with the state (hovered, pressed, switched on) in an animation of that layer, and
// the whole button glows while pressed or switched on and turns grey while disabled. A title of
// one space counts as none. Made with uip::View::create<NRUIIconButton>(frame, parent); main
// thread only.

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconFilters.h"
#include "platform/ui/Image.h"

#include <QSizeF>

#include <memory>

class NRUIIconButton : public NRUIButton {
public:
    const uip::Image& icon() const { return m_icon; }
    // Also keeps the state and shows the current colours again; a name that names no image
    // leaves the button without an icon.
    void setIcon(const uip::Image& icon);
    void setIcon(const QString& name) { setIcon(uip::Image::named(name)); }
    // The box the icon is fitted into, keeping its shape; (0, 0) is the image's own size.
    QSizeF iconSize() const { return m_iconSize; }
    void setIconSize(const QSizeF& size) { m_iconSize = size; }
    bool drawsBezel() const { return m_drawsBezel; }
    void setDrawsBezel(bool draws) { m_drawsBezel = draws; }
    bool centerText() const { return m_centerText; }
    void setCenterText(bool center) { m_centerText = center; }
    bool resizesIcon() const { return m_resizesIcon; }
    void setResizesIcon(bool resizes) { m_resizesIcon = resizes; }

    void setState(uint64_t state) override;
    // The factor the icon's base size is shown at now.
    double iconSizeModifier() const { return m_iconSizeModifier; }
    // The icon's size in the current state: its base size times the factor.
    QSizeF displayedIconSize() const;
    std::vector<NRUIIconFilter> iconFiltersForCurrentState() const;
    // The layer that shows the icon; none before the first drawing with an icon.
    const uip::Layer* iconLayer() const { return m_imageLayer.get(); }

    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIIconButton(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void drawTitle(uip::Canvas& canvas) override;
    void viewDidChangeBackingProperties() override;

private:
    bool hasTitle() const { return title() != QStringLiteral(" "); }
    void updateIconLayer(uip::Canvas& canvas);

    std::shared_ptr<uip::Layer> m_imageLayer;
    std::vector<NRUIIconFilter> m_appliedFilters;
    double m_iconSizeModifier = 1.0;
    double m_hoverSizeModifier = static_cast<double>(0.35f);
    double m_pushedSizeModifier = 0.75;
    bool m_drawsBezel = false;
    bool m_centerText = true;
    bool m_resizesIcon = true;
    uip::Image m_icon;
    QSizeF m_iconSize{0, 0};
};
