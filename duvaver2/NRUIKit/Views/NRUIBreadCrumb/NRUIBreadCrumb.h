#pragma once
// A path of items from left to right, each an optional icon and a title, separated by chevrons. A
// delegate supplies the titles and icons and hears about clicks; the item under the pointer is
// drawn in the hover colour with its icon enlarged, the pressed one in the active colour with its
// icon enlarged further. Titles and icons are layers that slide to their new places when the path
// changes; every redisplay asks the delegate again, so a changed path shows by redisplaying.
// Made with uip::View::create<NRUIBreadCrumb>(frame, parent); owned by its parent widget; the
// delegate is held weakly; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/Image.h"

#include <QSizeF>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QMenu;
class NRUIBreadCrumb;

namespace uip {
class TextLayer;
}

// What the bar asks of its owner. Every method is optional: an empty answer (or none) lets the bar
// use its fallback.
class NRBreadCrumbDelegate {
public:
    virtual ~NRBreadCrumbDelegate() = default;
    // The items, left to right.
    virtual std::optional<QStringList> titlesForView(NRUIBreadCrumb& /*view*/) { return std::nullopt; }
    virtual std::optional<uip::Image> iconForIndexInView(uint64_t /*index*/, NRUIBreadCrumb& /*view*/) {
        return std::nullopt;
    }
    // Menus stay the delegate's.
    virtual QMenu* menuForIndexInView(uint64_t /*index*/, NRUIBreadCrumb& /*view*/) { return nullptr; }
    virtual QMenu* menuForRightClickWithIndexInView(uint64_t /*index*/, NRUIBreadCrumb& /*view*/) {
        return nullptr;
    }
    virtual void clickAtIndexRightClickInView(uint64_t /*index*/, bool /*rightClick*/,
                                              NRUIBreadCrumb& /*view*/) {}
};

class NRUIBreadCrumb : public NRUIView {
public:
    // The bar's own item states.
    enum TextState : uint64_t { Normal = 1, Hovered = 2, Pressed = 3 };

    std::shared_ptr<NRBreadCrumbDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<NRBreadCrumbDelegate>& delegate);

    // A left or right click meant for an item menu only logs that menus are not there yet.
    bool menuOnLeftClick() const { return m_menuOnLeftClick; }
    void setMenuOnLeftClick(bool menu) { m_menuOnLeftClick = menu; }
    bool menuOnRightClick() const { return m_menuOnRightClick; }
    void setMenuOnRightClick(bool menu) { m_menuOnRightClick = menu; }

    bool showsIcons() const { return m_showsIcons; }
    // The icon layers follow at the next layout.
    void setShowsIcons(bool shows);

    // The delegate's answers, or four placeholder titles, the standard icon and no menu.
    QStringList titles();
    uip::Image iconForIndex(uint64_t index);
    QMenu* menuForIndex(uint64_t index);
    QMenu* menuForRightClickWithIndex(uint64_t index);
    void clickAtIndexRightClick(uint64_t index, bool rightClick);

    TextState textStateForIndex(uint64_t index) const;
    const uip::Image& dividerIcon();

    // The last layout's hit rectangles and layers, for the owner's inspection.
    const std::vector<QRectF>& textRects() const { return m_textRects; }
    const std::vector<std::shared_ptr<uip::TextLayer>>& textLayers() const { return m_textLayers; }
    const std::vector<std::shared_ptr<uip::Layer>>& iconLayers() const { return m_iconLayers; }

    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIBreadCrumb(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void viewDidChangeBackingProperties() override;
    void mouseDown(const uip::Event& event) override;
    void rightMouseDown(const uip::Event& event) override;
    void mouseMoved(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;
    void rightMouseUp(const uip::Event& event) override;
    void mouseExited(const uip::Event& event) override;

private:
    // Lays the items out, drawing the dividers into canvas.
    void updateTextAndIconLayers(uip::Canvas& canvas);
    void matchLayerCounts(size_t count);
    void press(const QPointF& point);
    void release(const QPointF& point, bool rightClick);
    void doTheBreadCrumbWithRightAtIndex(bool rightClick, uint64_t index);
    std::optional<uint64_t> itemAt(const QPointF& point) const;

    std::vector<QRectF> m_textRects;
    std::vector<std::shared_ptr<uip::TextLayer>> m_textLayers;
    std::vector<std::shared_ptr<uip::Layer>> m_iconLayers;
    uip::Image m_breadCrumbDivider;
    QSizeF m_iconSize{16, 16};
    uint64_t m_hoverIndex = 0;
    uint64_t m_clickedIndex = 0;
    uint64_t m_oldTitleCount = 0;
    bool m_isHovering = false;
    bool m_isClicking = false;
    bool m_menuOnLeftClick = false;
    bool m_menuOnRightClick = false;
    bool m_showsIcons = true;
    mutable std::mutex m_delegateMutex;
    std::weak_ptr<NRBreadCrumbDelegate> m_delegate;
};
