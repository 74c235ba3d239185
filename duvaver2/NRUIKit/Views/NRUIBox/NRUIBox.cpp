/*
 * Draws a box with a header that can hold a title and a button with an icon, in a framed style 0
 * or in sidebar styles made of filled strips. Colours are stored under keys and shapes are
 * computed from the bounds on request, so drawing mostly pairs a path key with a colour key. Mouse
 * events change the button's state, which starts a colour blend and moves the icon layer along; a
 * release inside the button then sends the action or opens the menu. In the geometry y grows
 * upwards, so QRectF::bottom() is the upper edge on screen.
 */
#include "duvaver2/NRUIKit/Views/NRUIBox/NRUIBox.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIImages.h"
#include "duvaver2/NRUIKit/NRUILayers.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PopUpMenu.h"
#include "platform/ui/Transaction.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace {

constexpr char kAnimationValueKey[] = "animationValue";
// The icon is kept at this size and scaled to the icon size by its layer.
constexpr QSizeF kIconImageSize(34, 34);
// Doubled to 32 at most, so the layer only ever scales the 34-point image down.
constexpr double kIconSide = 16;
constexpr double kMenuMinimumWidth = 180;
// Half the minimum width, so that a menu 180 wide whose left edge starts at the shifted location
// lies centred on the click.
constexpr double kMenuLeftShift = 90;

// An unlisted value falls back to left, and so does 0, which the constructor sets.
Qt::Alignment qtAlignment(uint64_t alignment) {
    switch (alignment) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    case 3:
        return Qt::AlignJustify;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

// The colours come before the font size, because setFontSize builds the title attributes and these
// read the fill and background colours. The theme's colours are looked up once, under the style in
// force at construction.
NRUIBox::NRUIBox(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    const uip::Color fill = NRUIColor::uiBackgroundColorWithLevel(2);
    setColorForKey(fill, kNRUIFillColorNormal);
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(-2).withAlphaComponent(0.15f),
                   kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiShadowColorWithLevel(0).withAlphaComponent(0.4f), kNRUIShadowColor);
    setColorForKey(NRUIColor::uiControlFontNormalColorWithLevel(0), kNRUITextColorNormal);
    setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0), kNRUIButtonActiveColor);
    setColorForKey(fill, kNRUIButtonNormalColor);
    // The shift is applied on top of the fill, which already carries level 2, so it is not level
    // 3: brightness ends at 8/6 * 7/6 = 1.556 times the base instead of 1.5, as long as neither
    // step reaches 1.
    setColorForKey(NRUIColor::nsColorWithLevel(fill, 1), kNRUIButtonHoverColor);
    setBoxStyle(0);
    setCornerRadius(4);
    setFontSize(NRUIDefaultFontSize());
    setAlignment(0);
}

// Title ----------------------------------------------------------------------------------------

void NRUIBox::setBoxStyle(uint64_t style) {
    m_boxStyle = style;
    if (!isSidebarStyle()) return;
    // A colour chosen through setForeGroundColor or setBackgroundColor takes precedence: the
    // sidebar defaults fill in only what the caller has not set.
    if (!m_foreGroundColor) {
        setColorForKey(NRUIColor::uiControlNormalColorWithLevel(0), kNRUIFillColorNormal);
        setColorForKey(NRUIColor::uiControlNormalColorWithLevel(0), kNRUIButtonNormalColor);
        setColorForKey(NRUIColor::uiControlNormalColorWithLevel(1), kNRUIButtonHoverColor);
        updateTitleAttributes();
    }
    if (!m_backgroundColor) {
        setColorForKey(NRUIColor::uiBackgroundColorWithLevel(-1), kNRUIBackgroundColorNormal);
        updateTitleAttributes();
    }
}

void NRUIBox::setFontSize(double size) {
    m_fontSize = size;
    // A font that is already there keeps its face and only changes size; the default font is
    // fetched on the first call, made by the constructor.
    m_font = m_font ? m_font->withSize(size) : NRUIDefaultFontWithSize(static_cast<float>(size));
    updateTitleAttributes();
}

void NRUIBox::setAlignment(uint64_t alignment) {
    m_alignment = alignment;
    // Without attributes there is nothing to refresh, and updateTitleAttributes reads the stored
    // alignment when it builds them.
    if (m_titleAttributes) updateTitleAttributes();
}

// The attributes are a snapshot of colour, font and alignment, not a live view. A change to any of
// these shows in the title only after this has run again.
void NRUIBox::updateTitleAttributes() {
    m_titleAttributes =
        TitleAttributes{titleColor(), m_font.value_or(NRUIDefaultFontWithSize(NRUIDefaultFontSize())),
                        qtAlignment(m_alignment)};
}

uip::Color NRUIBox::titleColor() const {
    if (m_boxStyle != 0) return colorForKey(kNRUITextColorNormal);
    const uip::Color fill = colorForKey(kNRUIFillColorNormal);
    // In style 0 the title sits in a gap of the frame, over the background, so its colour is a
    // shade of the fill chosen with that background in mind. The lambda refers to the local fill
    // and must not be kept beyond this call.
    return NRUIColor::readableColorWithLevel(
        [&fill](int64_t level) { return NRUIColor::nsColorWithLevel(fill, level); }, 2,
        colorForKey(kNRUIBackgroundColorNormal));
}

void NRUIBox::setForeGroundColor(const uip::Color& color) {
    m_foreGroundColor = color;
    setColorForKey(color, kNRUIFillColorNormal);
    setColorForKey(color, kNRUIButtonNormalColor);
    setColorForKey(NRUIColor::nsColorWithLevel(color, 1), kNRUIButtonHoverColor);
    // Comes last because in style 0 the title colour is derived from the fill colour stored above.
    updateTitleAttributes();
}

void NRUIBox::setBackgroundColor(const uip::Color& color) {
    m_backgroundColor = color;
    setColorForKey(color, kNRUIBackgroundColorNormal);
}

// Geometry -------------------------------------------------------------------------------------

QRectF NRUIBox::titleRect() const {
    if (!hasTitle()) return {};
    const QRectF b = boxBounds();
    const double lineHeight = NRUIHeightForFont(m_titleAttributes->font);
    // The header is the strip at the upper edge, which is why it is measured down from bottom().
    const QRectF header(b.x(), b.bottom() - m_headerHeight, b.width() - 13, m_headerHeight);
    // The text rectangle is 13 narrower than the header area, which leaves 6.5 on each side once
    // centred; the translation below then adds 5 on the left.
    QRectF rect = centerScanRect(NRUICenterRectInRect(QRectF(0, 0, b.width() - 26, lineHeight), header));
    rect.translate(m_titleOffset.width() + 5, m_titleOffset.height());
    // Keeps the upper edge in place when the title is moved by its offset: with y 100, height 16
    // and an offset of 2, the rectangle runs from 102 to 116 instead of 118.
    rect.setHeight(rect.height() - m_titleOffset.height());
    if (m_boxStyle == 0) rect.translate(0, -1);
    const auto metrics = uip::AttributedString(*m_title, m_titleAttributes->font).lineMetrics();
    // The width is cut to the text itself, since defaultStyleFillPath opens the frame just that
    // wide plus a margin.
    rect.setWidth(metrics ? metrics->width : 0);
    return rect;
}

QRectF NRUIBox::buttonRect() const {
    // A null rectangle contains no point, so without an icon each hit test in the mouse handlers
    // fails and the button can be neither hovered nor pressed.
    if (m_actionIcon.isNull()) return {};
    const QRectF b = boxBounds();
    QRectF rect(b.right() - m_buttonWidth, b.bottom() - m_headerHeight, m_buttonWidth, m_headerHeight);
    // Moves the button in from the rounded corner and lowers it by half the frame's line, which in
    // this style runs through the header.
    if (m_boxStyle == 0) rect.translate(-7, -m_lineWidth / 2);
    return rect;
}

// With resizing on, the side is 16 at rest, 23.2 under the pointer and 32 while pressed.
// updateIconLayer animates the layer between these sizes.
QSizeF NRUIBox::iconSize() const {
    double side = kIconSide;
    if (m_resizeIcon && m_state == Hover) side = kIconSide * 1.45;
    if (m_resizeIcon && m_state == Active) side = kIconSide * 2;
    return {side, side};
}

// Paths are built afresh from the current bounds on each call, so a resize needs no invalidation.
// Keys that the current style does not handle go to the base class.
uip::Path NRUIBox::bezierPathForKey(const QString& key) const {
    const QRectF b = boxBounds();
    if (key == kNRUIDividerPath)
        return uip::Path::rect(
            QRectF(b.right() - m_buttonWidth, b.bottom() - m_headerHeight, 1, m_headerHeight));
    if (key == kNRUIButtonPath) return m_boxStyle == 0 ? defaultStyleButtonPath() : sidebarStyleButtonPath();
    if (m_boxStyle == 0) {
        if (key == kNRUIFillPath) return defaultStyleFillPath();
        // Same rectangle and radius as the hole cut by defaultStyleFillPath, so the background
        // fills the inside right up to the frame. Change both together.
        if (key == kNRUIBackgroundPath)
            return uip::Path::roundedRect(centerScanRect(defaultStyleInnerRect()), m_cornerRadius - 1,
                                          m_cornerRadius - 1);
    } else if (isSidebarStyle()) {
        if (key == kNRUIFillPath) return sidebarStyleFillPath();
        if (key == kNRUIBackgroundPath) return sidebarStyleBackgroundPath();
        // The shadow strip hangs directly below the header and lies over the background.
        if (key == kNRUIInnerShadowPath)
            return uip::Path::rect(
                QRectF(b.x(), b.bottom() - m_headerHeight - m_shadowHeight, b.width(), m_shadowHeight));
    }
    return NRUIView::bezierPathForKey(key);
}

QRectF NRUIBox::defaultStyleOuterRect() const {
    // The top edge runs through the middle of the header.
    return boxBounds().adjusted(0, 0, 0, -m_headerHeight / 2);
}

QRectF NRUIBox::defaultStyleInnerRect() const {
    return defaultStyleOuterRect().adjusted(m_lineWidth, m_lineWidth, -m_lineWidth, -m_lineWidth);
}

// The frame is a filled outline, not a stroke: a rounded rectangle with a slightly smaller one
// taken out. A reversed shape winds the other way and so cancels the filling under the non-zero
// rule.
uip::Path NRUIBox::defaultStyleFillPath() const {
    const QRectF inner = defaultStyleInnerRect();
    uip::Path path =
        uip::Path::roundedRect(centerScanRect(defaultStyleOuterRect()), m_cornerRadius, m_cornerRadius);
    // Reversed shapes cut the gaps behind the title and the button, and the inside.
    const QRectF title = titleRect();
    // The gap is 3 wider than the text on either side. It covers only the line's thickness,
    // starting where the inside ends: where two reversed shapes overlapped, the winding would be 1
    // - 1 - 1 = -1, which fills again.
    if (!title.isNull())
        path.appendReversed(
            uip::Path::rect(QRectF(title.x() - 3, inner.bottom(), title.width() + 6, m_lineWidth)));
    if (!m_actionIcon.isNull()) {
        const QRectF button = buttonRect();
        path.appendReversed(uip::Path::rect(QRectF(button.x(), inner.bottom(), button.width(), m_lineWidth)));
    }
    path.appendReversed(
        uip::Path::roundedRect(centerScanRect(inner), m_cornerRadius - 1, m_cornerRadius - 1));
    return path;
}

uip::Path NRUIBox::defaultStyleButtonPath() const {
    const double r = m_cornerRadius;
    const QRectF s = centerScanRect(buttonRect()).translated(0, -1);
    const QRectF j = centerScanRect(s.adjusted(2, 2, -2, -2));
    // A 2-point outline of s without its straight top and bottom runs: brackets around the icon.
    uip::Path path = uip::Path::roundedRect(s, r, r);
    // What remains of the straight edge after both corners and 2 points next to each: with width
    // 30 and radius 4 it is 30 - 2 * 6 = 18, starting 6 from the left.
    const double runWidth = s.width() - 2 * (r + 2);
    path.appendReversed(uip::Path::rect(QRectF(s.x() + r + 2, s.y(), runWidth, 2)));
    path.appendReversed(uip::Path::rect(QRectF(s.x() + r + 2, j.bottom(), runWidth, 2)));
    path.appendReversed(uip::Path::roundedRect(j, r - 1, r - 1));
    return path;
}

uip::Path NRUIBox::sidebarStyleFillPath() const {
    const QRectF b = boxBounds();
    const double r = m_cornerRadius;
    const QRectF header(b.x(), b.bottom() - m_headerHeight, b.width(), m_headerHeight);
    const double headerRadius = m_boxStyle == 3 ? 0 : r;
    // The appended rectangles square the strips' inner corners.
    uip::Path path = uip::Path::roundedRect(header, headerRadius, headerRadius);
    // Covers the lower r of the header over its full width. It winds the same way as the strip, so
    // the overlap stays filled and only the rounded lower corners disappear.
    path.appendRect(QRectF(b.x(), b.bottom() - m_headerHeight, b.width(), r));
    // Styles 2 and up get a second strip as high as the header along the lower edge. Its lower
    // corners stay rounded even in style 3, where the header is square.
    if (m_boxStyle >= 2) {
        path.appendRoundedRect(QRectF(b.x(), b.y(), b.width(), m_headerHeight), r, r);
        path.appendRect(QRectF(b.x(), b.y() + m_headerHeight - r, b.width(), r));
    }
    return path;
}

// Covers just what the strips leave free, so the two fills do not overlap. With height 200 and
// headers of 24, that is 152 between two strips or 176 below a single one.
uip::Path NRUIBox::sidebarStyleBackgroundPath() const {
    const QRectF b = boxBounds();
    if (m_boxStyle >= 2)
        return uip::Path::rect(
            QRectF(b.x(), b.y() + m_headerHeight, b.width(), b.height() - 2 * m_headerHeight));
    return uip::Path::rect(QRectF(b.x(), b.y(), b.width(), b.height() - m_headerHeight));
}

uip::Path NRUIBox::sidebarStyleButtonPath() const {
    const QRectF rect = buttonRect();
    const double r = m_cornerRadius;
    if (m_boxStyle == 3 || r < 0.001) return uip::Path::rect(rect);
    // Only the upper right corner stays rounded, matching the header's.
    uip::Path path = uip::Path::roundedRect(rect, r, r);
    // One strip squares both lower corners; the r by r square after it handles the upper left one.
    path.appendRect(QRectF(rect.x(), rect.y(), rect.width(), r));
    path.appendRect(QRectF(rect.x(), rect.bottom() - r, r, r));
    return path;
}

// Drawing --------------------------------------------------------------------------------------

void NRUIBox::drawContent(uip::Canvas& canvas) {
    // The order is the stacking order: the box goes first, or it would paint over the title and
    // the button.
    drawBackground(canvas);
    drawTitle(canvas);
    drawButtonBezel(canvas);
    // The icon's frame derives from the bounds, so placing it on each redraw keeps it over the
    // button after a resize.
    updateIconLayer();
}

void NRUIBox::drawBackground(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIFillPath), colorForKey(kNRUIFillColorNormal));
    canvas.fill(bezierPathForKey(kNRUIBackgroundPath), colorForKey(kNRUIBackgroundColorNormal));
    // The inner shadow path is built only for the sidebar styles, so the same test guards its use.
    if (isSidebarStyle()) canvas.fill(bezierPathForKey(kNRUIInnerShadowPath), colorForKey(kNRUIShadowColor));
}

void NRUIBox::drawTitle(uip::Canvas& canvas) {
    if (!hasTitle()) return;
    uip::AttributedString(*m_title, m_titleAttributes->font, m_titleAttributes->color,
                          m_titleAttributes->alignment)
        .draw(canvas, titleRect());
}

void NRUIBox::drawButtonBezel(uip::Canvas& canvas) {
    if (!m_showButtonBezel || m_actionIcon.isNull()) return;
    canvas.fill(bezierPathForKey(kNRUIButtonPath), buttonColor());
    if (m_boxStyle != 0) canvas.fill(bezierPathForKey(kNRUIDividerPath), colorForKey(kNRUIShadowColor));
}

// Header button --------------------------------------------------------------------------------

void NRUIBox::setState(uint64_t state) {
    // mouseMoved asks for a state on each movement. Without this check the blend would start over
    // from 0 each time and never finish while the pointer moves.
    if (state == m_state) return;
    // Has to be saved before the new state is stored: buttonColor blends between the two, and
    // animationDuration picks its value from the pair.
    m_oldButtonState = m_state;
    m_state = state;
    // Starts at the old state's colour, so a redraw before the first animation step does not flash
    // the new one.
    setAnimationValue(0);
    animateValue(kAnimationValueKey, 0, 1, animationDuration(),
                 [this](double value) { setAnimationValue(value); });
    // The icon follows in a transaction of the same duration.
    updateIconLayer();
}

void NRUIBox::setAnimationValue(double value) {
    m_animationValue = value;
    setNeedsDisplay();
}

// Leaving Active, or going from Hover to Normal, counts as out; any other change counts as in.
// Going from Hover to Active thus takes the in duration less 0.1, and a release back to Hover
// takes the out duration.
double NRUIBox::animationDuration() const {
    const bool out = m_oldButtonState == Active || (m_oldButtonState == Hover && m_state == Normal);
    const double duration = out ? m_outAnimationDuration : m_inAnimationDuration;
    return m_state == Active ? duration - 0.1 : duration;
}

uip::Color NRUIBox::buttonColorForState(uint64_t state) const {
    if (state == Hover) return colorForKey(kNRUIButtonHoverColor);
    if (state == Active) return colorForKey(kNRUIButtonActiveColor);
    return colorForKey(kNRUIButtonNormalColor);
}

// At 0 the old state's colour shows and at 1 the new one; the animation started by setState moves
// the value between them.
uip::Color NRUIBox::buttonColor() const {
    return buttonColorForState(m_oldButtonState)
        .blended(static_cast<float>(m_animationValue), buttonColorForState(m_state));
}

void NRUIBox::mouseEntered(const uip::Event& event) {
    if (m_state != Disabled && buttonRect().contains(event.location)) setState(Hover);
}

// The view is larger than its button, so entering or leaving the button within the view is noticed
// here and not by mouseEntered or mouseExited.
void NRUIBox::mouseMoved(const uip::Event& event) {
    if (m_state != Disabled) setState(buttonRect().contains(event.location) ? Hover : Normal);
}

void NRUIBox::mouseExited(const uip::Event&) {
    if (m_state != Disabled) setState(Normal);
}

void NRUIBox::mouseDown(const uip::Event& event) {
    // Taken even outside the button, so that the release comes here too.
    if (m_state != Disabled && buttonRect().contains(event.location)) setState(Active);
}

void NRUIBox::mouseUp(const uip::Event& event) {
    if (m_state == Disabled) return;
    // Letting go outside the button cancels the press: the state returns to Normal and nothing is
    // fired.
    if (!bounds().contains(event.location) || !buttonRect().contains(event.location)) {
        setState(Normal);
        return;
    }
    // Set before firing, because fire() may open a menu and return only once it has closed; the
    // button would look pressed all that time.
    setState(Hover);
    fire(event);
}

void NRUIBox::rightMouseDown(const uip::Event& event) {
    if (!m_menu) return uip::View::rightMouseDown(event);
    uip::popUpContextMenu(*m_menu, event, *this);
}

void NRUIBox::fire(const uip::Event& event) {
    // The menu replaces the action: a box that has one never calls sendAction from here.
    if (!m_menu) {
        sendAction();
        return;
    }
    menuWillOpen();
    m_menu->setMinimumWidth(static_cast<int>(kMenuMinimumWidth));
    // The event is const and belongs to the caller, so the shift is made on a copy.
    uip::Event at = event;
    at.location.rx() -= kMenuLeftShift;
    menuDidClose(uip::popUpContextMenu(*m_menu, at, *this));
}

// Menu -----------------------------------------------------------------------------------------

void NRUIBox::setMenu(QMenu* menu) {
    m_menu = menu;
    if (!menu) return;
    // A menu without a parent is adopted and so deleted with the box, while one that has a parent
    // stays with its owner. The window flags are passed on because setParent without them would
    // drop the popup type and turn the menu into an embedded child.
    if (!menu->parent()) menu->setParent(this, menu->windowFlags());
    const QList<QAction*> items = menu->actions();
    // An index left from an earlier menu is kept if it fits the new one; otherwise the first item
    // is selected. That item gets its tick only when menuWillOpen runs.
    if (m_selectedItemIndex >= 0 && m_selectedItemIndex < items.size()) {
        items[m_selectedItemIndex]->setCheckable(true);
        items[m_selectedItemIndex]->setChecked(true);
    } else if (!items.isEmpty()) {
        m_selectedItemIndex = 0;
    }
}

void NRUIBox::menuWillOpen() {
    // Ticks are put in order right before opening, so earlier choices need not be cleared when a
    // new one is made.
    if (m_menu) uip::tickOnlyItem(*m_menu, m_selectedItemIndex);
}

void NRUIBox::menuDidClose(QAction* chosen) {
    // Closing the menu without a choice gives null and leaves the selection as it was.
    if (m_menu && chosen) {
        const int64_t index = m_menu->actions().indexOf(chosen);
        // actions() lists only the menu's own entries, so an action from a submenu gives -1 and
        // does not change the selected index.
        if (index >= 0) {
            chosen->setCheckable(true);
            chosen->setChecked(true);
            m_selectedItemIndex = index;
        }
    }
    setNeedsDisplay();
}

// Icon -----------------------------------------------------------------------------------------

void NRUIBox::setActionIcon(const uip::Image& icon) {
    m_actionIcon = icon;
    if (icon.isNull()) {
        // The layer has to leave its parent first: dropping our pointer alone would leave the old
        // icon on screen, held by the parent layer.
        if (m_iconLayer) m_iconLayer->removeFromSuperlayer();
        m_iconLayer.reset();
        return;
    }
    initTrackingArea();
    const bool fresh = !m_iconLayer;
    if (fresh) {
        m_iconLayer = std::make_shared<uip::Layer>();
        m_iconLayer->setContentsScale(backingScaleFactor());
    }
    // In the tinted case the layer gets its contents from updateIconLayer below, which picks the
    // image that matches the state.
    if (m_tintIcon) {
        tintImage();
    } else {
        m_iconLayer->setContents(NRUIResizedImage(icon, kIconImageSize));
    }
    updateIconLayer();
    // Added once placed, so that a new layer does not grow from nothing.
    if (fresh) layer().addSublayer(m_iconLayer);
}

void NRUIBox::tintImage() {
    const uip::Image image = NRUIResizedImage(m_actionIcon, kIconImageSize);
    const uip::Color normal = NRUIColor::uiControlFontNormalColorWithLevel(0);
    const uip::Color active = NRUIColor::uiControlFontActiveColorWithLevel(0);
    m_normalImage = NRUITintedImage(image, normal);
    m_activeImage = NRUITintedImage(image, active);
    // The hover tint lies a quarter of the way from the normal to the active colour. All three
    // images are made up front, so a state change only swaps them.
    m_hoverImage = NRUITintedImage(image, normal.blended(0.25f, active));
}

void NRUIBox::setTintIcon(bool tint) {
    m_tintIcon = tint;
    // Without an icon only the flag is stored; setActionIcon does the tinting once an image
    // arrives.
    if (!tint || m_actionIcon.isNull()) return;
    tintImage();
    updateIconLayer();
}

void NRUIBox::updateIconLayer() {
    if (!m_iconLayer) return;
    // Opened before the layer is touched, so that the image and the frame change together under
    // the settings made on the next line.
    uip::ScopedTransaction transaction;
    NRUIAnimateLayerChanges(inLiveResize(), animationDuration());
    if (m_tintIcon) {
        // Any other state, Disabled included, shows the normal image.
        const uip::Image& image = m_state == Hover    ? m_hoverImage
                                  : m_state == Active ? m_activeImage
                                                      : m_normalImage;
        // This runs on each redraw, so contents are replaced only when the image differs. Copies
        // of a QImage that share their data have the same cacheKey, which makes the test cheap.
        if (m_iconLayer->contents().qImage().cacheKey() != image.qImage().cacheKey())
            m_iconLayer->setContents(image);
    }
    // Centred in the button, so the icon grows and shrinks around its middle.
    m_iconLayer->setFrame(NRUICenterRectInRect(QRectF(QPointF(0, 0), iconSize()), buttonRect()));
}

void NRUIBox::viewDidChangeBackingProperties() {
    NRUIView::viewDidChangeBackingProperties();
    // The scale was set when the layer was created and has to follow by hand when the view moves
    // to a screen with another pixel density.
    if (m_iconLayer) m_iconLayer->setContentsScale(backingScaleFactor());
}
