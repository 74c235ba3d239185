#pragma once
// A window's toolbar strip: a vertical gradient in the theme's toolbar colours inside a 1-point
// border open at the top, by which the window can be dragged. It can give its items one size and
// line them up from the left; it does so in a deferred layout pass (after a child is added, removed,
// moved or resized, after its own resize and after a layout setting changes), never while painting.
// Made with uip::View::create<NRUIToolbar>(frame, parent); owned by its parent; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "platform/ui/WindowMover.h"

#include <QSizeF>

#include <optional>

class NRUIToolbar : public NRUIView {
public:
    bool autoArrangeItems() const { return m_autoArrangeItems; }
    void setAutoArrangeItems(bool arrange);
    bool forceItemSize() const { return m_forceItemSize; }
    void setForceItemSize(bool force);
    bool strokes() const { return m_strokes; }
    void setStrokes(bool strokes) { m_strokes = strokes; }
    double firstItemLeftMargin() const { return m_firstItemLeftMargin; }
    void setFirstItemLeftMargin(double margin);
    double itemPadding() const { return m_itemPadding; }
    void setItemPadding(double padding);
    // 27 wide and the bar's initial height minus 21 high (never below 0) unless set.
    QSizeF itemSize() const { return m_itemSize; }
    void setItemSize(const QSizeF& size);

    // Gives every item but spacers itemSize, keeping its origin.
    void enforceItemSize();
    // Lines the items up from the left by their x order, centred vertically; spacers stay where
    // they are and take their width plus twice the padding. Items that do not fit go beyond the
    // right edge.
    void arrangeItems();

    bool mouseDownCanMoveWindow() const override { return true; }
    uip::Path bezierPathForKey(const QString& key) const override;
    void drawContent(uip::Canvas& canvas) override;

protected:
    explicit NRUIToolbar(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    virtual void drawStroke(uip::Canvas& canvas);
    virtual void drawBackground(uip::Canvas& canvas);

    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;
    void frameDidChange() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Asks for one layout pass once the current event has been handled.
    void setNeedsLayout();
    std::vector<QWidget*> itemsInXOrder() const;

    bool m_autoArrangeItems = false;
    bool m_forceItemSize = false;
    bool m_strokes = true;
    double m_firstItemLeftMargin = 7;
    double m_itemPadding = 8;
    QSizeF m_itemSize;
    bool m_layoutPending = false;
    std::optional<uip::WindowMover> m_mover;
};
