#pragma once
// A button that draws its icon at a fixed size on a layer of its own that follows the button's
// size: no title, the bezel when asked, the icon at half opacity and grey while disabled and
// glowing while pressed or switched on (the looks cover the icon only). Made with
// uip::View::create<NRUIIconButtonEx>(frame, parent); main thread only.

#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIIconFilters.h"
#include "platform/ui/Image.h"

#include <QSizeF>

#include <memory>

class NRUIIconButtonEx : public NRUIButton {
public:
    const uip::Image& icon() const { return m_icon; }
    // Also keeps the state and shows the current colours again; a name that names no image
    // leaves the button without an icon.
    void setIcon(const uip::Image& icon);
    void setIcon(const QString& name) { setIcon(uip::Image::named(name)); }
    // The size the icon is drawn at when both sides are non-zero; the image itself is untouched.
    QSizeF iconSize() const { return m_iconSize; }
    void setIconSize(const QSizeF& size) { m_iconSize = size; }
    bool drawsBezel() const { return m_drawsBezel; }
    void setDrawsBezel(bool draws) { m_drawsBezel = draws; }

    void setState(uint64_t state) override;
    std::vector<NRUIIconFilter> iconFiltersForCurrentState() const;
    const uip::Layer& iconLayer() const { return *m_imageLayer; }

    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIIconButtonEx(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    virtual void drawIcon(uip::Canvas& canvas);
    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override;
    uip::LayerAction actionForLayerForKey(uip::Layer& layer, const std::string& key) override;
    void frameDidChange() override;
    void viewDidChangeBackingProperties() override;

private:
    std::shared_ptr<uip::Layer> m_imageLayer = std::make_shared<uip::Layer>();
    bool m_drawsBezel = false;
    uip::Image m_icon;
    QSizeF m_iconSize{0, 0};
};
