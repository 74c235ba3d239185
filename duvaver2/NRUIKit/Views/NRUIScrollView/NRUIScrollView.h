#pragma once
// The toolkit's scroll view: a QScrollArea with the toolkit's theming (a brightness level handed to
// its overlay), a background of the theme's background colour one level darker, an optional
// 2-point line border in a colour of its own and an optional shadow along its top edge, drawn by an
// overlay (NRUIScrollViewInnerShadowView) that lies above the content and lets the mouse through.
// Its scrollers are the toolkit's own (NRUITransparentScroller), whatever the widget style: each
// floats over the content's edge and shows only while its direction can scroll; the scroll
// area's own bars stay hidden and hold the position.
// The scroll view keeps no colours: colorForKey answers the theme's error colour for every key.
// Owned by its parent widget; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUIScrollViewInnerShadowView.h"
#include "duvaver2/NRUIKit/Views/NRUIScrollView/NRUITransparentScroller.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUserInterface.h"

#include <QPointer>
#include <QScrollArea>

#include <optional>

class NRUIScrollView : public QScrollArea, public NRUserInterface {
public:
    enum BorderType : uint64_t { NoBorder = 0, LineBorder = 1, BezelBorder = 2, GrooveBorder = 3 };

    explicit NRUIScrollView(QWidget* parent = nullptr);
    // A scroll view as archived. Missing keys read as 0, off or none, so an archive without them
    // gives a scroll view with no shadow and no border.
    explicit NRUIScrollView(const foundation::PlistValue::Dictionary& coder, QWidget* parent = nullptr);
    void encodeWithCoder(foundation::PlistValue::Dictionary& coder) const;

    bool innerShadow() const { return m_innerShadow; }
    // On: the overlay is made (or kept) and updated. Off: the overlay is removed and dropped.
    void setInnerShadow(bool innerShadow);
    double innerShadowHeight() const { return m_innerShadowHeight; }
    void setInnerShadowHeight(double height);
    double innerShadowOpacity() const { return m_innerShadowOpacity; }
    void setInnerShadowOpacity(double opacity);
    // Null while the shadow is off.
    NRUIScrollViewInnerShadowView* innerShadowView() const { return m_innerShadowView; }
    // Replaces the overlay (the scroll view takes it as its child); null removes it.
    void setInnerShadowView(NRUIScrollViewInnerShadowView* overlay);
    // Makes the overlay when the shadow is on and there is none, hands it the current height,
    // opacity and brightness and brings it to the front.
    void updateInnerShadowView();

    // Only the line border is drawn by the scroll view; the others draw nothing.
    uint64_t borderType() const { return m_borderType; }
    void setBorderType(uint64_t type);
    const std::optional<uip::Color>& borderColor() const { return m_borderColor; }
    void setBorderColor(const std::optional<uip::Color>& color);
    // Chosen once at creation; later brightness changes reach only the overlay.
    uip::Color backgroundColor() const { return m_backgroundColor; }

    NRUITransparentScroller* verticalScroller() const { return m_verticalScroller; }
    NRUITransparentScroller* horizontalScroller() const { return m_horizontalScroller; }
    // The width of the content that no scroller covers.
    double uncoveredContentWidth() const;

    int64_t brightness() const override { return m_brightness; }
    void setBrightness(int64_t level) override;
    void drawContent(uip::Canvas& /*canvas*/) override {}
    // The bounds rectangle whatever the key.
    uip::Path bezierPathForKey(const QString& key) const override;
    QStringList allColorKeys() const override { return {}; }
    void setColorForKey(const uip::Color& /*color*/, const QString& /*key*/) override {}
    uip::Color colorForKey(const QString& key) const override;

    // The border as the scroll view draws it, in its own y-up bounds.
    void drawBorder(uip::Canvas& canvas);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QRectF bounds() const { return QRectF(0, 0, width(), height()); }
    NRUITransparentScroller* makeScroller(QScrollBar& model);
    // Shows the scrollers that can scroll and lays them along the content's right and bottom edges.
    void placeScrollers();

    bool m_innerShadow = true;
    int64_t m_brightness = 0;
    double m_innerShadowHeight = 3.0;
    double m_innerShadowOpacity = static_cast<float>(0.15);
    uint64_t m_borderType = NoBorder;
    std::optional<uip::Color> m_borderColor;
    uip::Color m_backgroundColor;
    QPointer<NRUIScrollViewInnerShadowView> m_innerShadowView;
    NRUITransparentScroller* m_verticalScroller = nullptr;
    NRUITransparentScroller* m_horizontalScroller = nullptr;
};
