/*
 * Draws a row of titles with arrow-shaped dividers between them and passes clicks to a delegate.
 * Each draw fetches the titles, matches the layers to their number, lays them out from left to
 * right and records a hit rectangle for each. The mouse handlers test against those rectangles, so
 * they work on the layout of the last draw. They store hover and press state and request a redraw,
 * which turns that state into colours and icon sizes. Dividers are painted on the canvas, while
 * titles and icons live in layers that can slide.
 */
#include "duvaver2/NRUIKit/Views/NRUIBreadCrumb/NRUIBreadCrumb.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUILayers.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/Transaction.h"

#include <QApplication>
#include <QStyle>
#include <QtDebug>

namespace {

constexpr double kDividerSize = 16;
constexpr double kIconSide = 16;
constexpr double kSlideDuration = static_cast<double>(0.4f);
constexpr double kTextFadeDuration = 0.5;

// The platform's standard "advanced settings" picture stands in for a missing icon.
const uip::Image& standardIcon() {
    // Built on the first call, not at load time, because the style and its pixmaps need a running
    // QApplication. The one image is then shared by every caller.
    static const uip::Image icon(
        QApplication::style()->standardPixmap(QStyle::SP_FileDialogDetailedView).toImage());
    return icon;
}

} // namespace

NRUIBreadCrumb::NRUIBreadCrumb(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {
    initTrackingArea();
    // Drawing looks its colours up under these keys, so they are filled in before the first draw.
    // Dividers start with the same colour as resting titles.
    setColorForKey(NRUIColor::uiLabelFontColorWithLevel(0), kNRUITextColorNormal);
    setColorForKey(NRUIColor::uiLabelFontColorWithLevel(1), kNRUITextColorHover);
    setColorForKey(NRUIColor::uiControlFontActiveColorWithLevel(0), kNRUITextColorActive);
    setColorForKey(NRUIColor::uiLabelFontColorWithLevel(0), kNRUISeperatorColor);
}

std::shared_ptr<NRBreadCrumbDelegate> NRUIBreadCrumb::delegate() const {
    std::lock_guard lock(m_delegateMutex);
    // The caller gets a strong pointer, which keeps the delegate alive during its call. The mutex
    // is already released by then, so a callback may itself call setDelegate without deadlock.
    return m_delegate.lock();
}

void NRUIBreadCrumb::setDelegate(const std::shared_ptr<NRBreadCrumbDelegate>& delegate) {
    std::lock_guard lock(m_delegateMutex);
    m_delegate = delegate;
}

void NRUIBreadCrumb::setShowsIcons(bool shows) {
    m_showsIcons = shows;
    // A zero size also closes the gap in the layout, since text positions add this width whether
    // or not icons are shown.
    m_iconSize = shows ? QSizeF(kIconSide, kIconSide) : QSizeF(0, 0);
}

QStringList NRUIBreadCrumb::titles() {
    // An empty list from the delegate counts as an answer and gives an empty bar; the sample
    // titles appear only when there is no delegate or no answer.
    if (const auto owner = delegate())
        if (auto answer = owner->titlesForView(*this)) return *answer;
    return {QStringLiteral("Computer"), QStringLiteral("Documents"), QStringLiteral("Sounds"),
            QStringLiteral("Untitled")};
}

uip::Image NRUIBreadCrumb::iconForIndex(uint64_t index) {
    if (const auto owner = delegate())
        if (auto answer = owner->iconForIndexInView(index, *this)) return *answer;
    return standardIcon();
}

QMenu* NRUIBreadCrumb::menuForIndex(uint64_t index) {
    const auto owner = delegate();
    return owner ? owner->menuForIndexInView(index, *this) : nullptr;
}

QMenu* NRUIBreadCrumb::menuForRightClickWithIndex(uint64_t index) {
    const auto owner = delegate();
    return owner ? owner->menuForRightClickWithIndexInView(index, *this) : nullptr;
}

void NRUIBreadCrumb::clickAtIndexRightClick(uint64_t index, bool rightClick) {
    if (const auto owner = delegate()) owner->clickAtIndexRightClickInView(index, rightClick, *this);
}

NRUIBreadCrumb::TextState NRUIBreadCrumb::textStateForIndex(uint64_t index) const {
    // Press is tested before hover, so an item that is both shows as pressed. An index means
    // something only while its flag is set; old values stay behind otherwise.
    if (m_isClicking && index == m_clickedIndex) return Pressed;
    if (m_isHovering && index == m_hoverIndex) return Hovered;
    return Normal;
}

// Made once: later colour changes do not renew it.
const uip::Image& NRUIBreadCrumb::dividerIcon() {
    if (m_breadCrumbDivider.isNull()) {
        const uip::Color color = colorForKey(kNRUISeperatorColor);
        m_breadCrumbDivider =
            uip::Image::render({kDividerSize, kDividerSize}, backingScaleFactor(), [&](uip::Canvas& canvas) {
                // A thin arrowhead pointing right: 1.5 wide at mid-height (5.5 to 7), tapering to
                // points at the top and bottom.
                uip::Path chevron;
                chevron.moveTo({0, 0});
                chevron.lineTo({7, 8});
                chevron.lineTo({0, 16});
                chevron.lineTo({5.5, 8});
                chevron.closePath();
                canvas.fill(chevron, color);
            });
    }
    return m_breadCrumbDivider;
}

void NRUIBreadCrumb::drawContent(uip::Canvas& canvas) {
    updateTextAndIconLayers(canvas);
}

void NRUIBreadCrumb::matchLayerCounts(size_t count) {
    // Layers are added and removed at the back only, so the layer at a given index survives a
    // change of count and can slide to its new place.
    while (m_textLayers.size() < count) {
        auto text = std::make_shared<uip::TextLayer>();
        text->setFont(NRUIDefaultFontWithSize(NRUIDefaultFontSize()));
        text->setAlignmentMode(uip::TextLayer::Alignment::Left);
        layer().addSublayer(text);
        m_textLayers.push_back(std::move(text));
    }
    while (m_textLayers.size() > count) {
        // Detached before the pop, because afterwards this class holds no pointer through which to
        // reach the layer.
        m_textLayers.back()->removeFromSuperlayer();
        m_textLayers.pop_back();
    }
    // Icon layers follow the text layers while icons are shown, so turning icons on or off
    // later brings them in step too.
    const size_t icons = m_showsIcons ? count : 0;
    while (m_iconLayers.size() < icons) {
        auto icon = std::make_shared<uip::Layer>();
        icon->setContentsGravity(uip::ContentsGravity::ResizeAspect);
        layer().addSublayer(icon);
        m_iconLayers.push_back(std::move(icon));
    }
    while (m_iconLayers.size() > icons) {
        m_iconLayers.back()->removeFromSuperlayer();
        m_iconLayers.pop_back();
    }
}

void NRUIBreadCrumb::updateTextAndIconLayers(uip::Canvas& canvas) {
    const QStringList items = titles();
    const auto count = static_cast<uint64_t>(items.size());
    if (count != m_oldTitleCount) {
        m_textRects.resize(count);
        m_oldTitleCount = count;
    }
    // Must run before the loop, which indexes the layer vectors by title without checking bounds.
    matchLayerCounts(count);

    const uip::Font font = NRUIDefaultFontWithSize(NRUIDefaultFontSize());
    const double height = bounds().height();
    const double spacing = m_showsIcons ? 9 : 4.5;
    const auto setFrameOf = [this](uip::Layer& target, const QRectF& frame) {
        // The transaction ends with this lambda, so the slide settings cover the frame change
        // alone and not the contents, string or colour set afterwards.
        uip::ScopedTransaction slide;
        // A new layer appears in place; placed ones slide.
        NRUIAnimateLayerChanges(inLiveResize() || target.frame().isEmpty(), kSlideDuration);
        target.setFrame(frame);
    };
    double x = 2;
    for (uint64_t i = 0; i < count; ++i) {
        const QString& title = items[static_cast<qsizetype>(i)];
        const uip::AttributedString measured(title, font);
        const auto metrics = measured.lineMetrics();
        const double textWidth = metrics ? metrics->width : 0;
        // A title without metrics gets zero height, so its hit rectangle contains no point and it
        // cannot be clicked.
        const double textHeight = metrics ? metrics->ascent + metrics->descent : 0;
        uip::Color color = colorForKey(kNRUITextColorNormal);
        QSizeF iconSize = m_iconSize;
        switch (textStateForIndex(i)) {
        case Hovered:
            color = colorForKey(kNRUITextColorHover);
            // Only this local copy grows: 16 becomes 18.4 on hover and 24 when pressed. The layout
            // keeps using m_iconSize, so neighbouring items stay put.
            iconSize *= static_cast<double>(1.15f);
            break;
        case Pressed:
            color = colorForKey(kNRUITextColorActive);
            iconSize *= 1.5;
            break;
        case Normal:
            break;
        }
        const double iconX = x + spacing + 9;
        // Each divider sits at the right end of the previous title.
        if (i > 0)
            canvas.drawImage(dividerIcon(), {x, (height - kDividerSize) / 2, kDividerSize, kDividerSize});
        if (m_showsIcons) {
            const QRectF box(iconX, (height - m_iconSize.height()) / 2, m_iconSize.width(),
                             m_iconSize.height());
            // Centring on the resting box makes an enlarged icon grow evenly on all sides.
            const QRectF iconFrame =
                centerScanRect(NRUICenterRectInRect({{}, iconSize}, box).translated(0, 1));
            uip::Layer& icon = *m_iconLayers[i];
            setFrameOf(icon, iconFrame);
            icon.setContents(iconForIndex(i));
        }
        const QRectF textFrame(x + 2 * spacing + 9 + m_iconSize.width(), (height - textHeight) / 2 - 1,
                               textWidth + 9, textHeight);
        uip::TextLayer& text = *m_textLayers[i];
        setFrameOf(text, centerScanRect(textFrame));
        text.setString(title);
        text.setForegroundColor(color);
        // The next item starts here. With icons and a first title 50 wide, the icon is at 20, the
        // text at 45 and this becomes 104; the divider covers 104 to 120 and the next icon starts
        // at 122.
        x = textFrame.x() + textFrame.width();
        // Runs from the icon's left edge to the end of the text frame, 20 to 104 in that example,
        // but is only as tall as the text. The divider gap belongs to no item.
        m_textRects[i] = {iconX, textFrame.y(), textFrame.width() + m_iconSize.width() + spacing, textHeight};
    }
}

void NRUIBreadCrumb::viewDidChangeBackingProperties() {
    const double scale = backingScaleFactor();
    for (const auto& text : m_textLayers)
        text->setContentsScale(scale);
    for (const auto& icon : m_iconLayers)
        icon->setContentsScale(scale);
}

std::optional<uint64_t> NRUIBreadCrumb::itemAt(const QPointF& point) const {
    std::optional<uint64_t> found;
    for (uint64_t i = 0; i < m_textRects.size(); ++i)
        if (m_textRects[i].contains(point)) found = i;
    return found;
}

void NRUIBreadCrumb::press(const QPointF& point) {
    const auto item = itemAt(point);
    if (item) m_clickedIndex = *item;
    // A press that misses every item clears the flag and leaves the old index unused.
    m_isClicking = item.has_value();
    setNeedsDisplay();
}

void NRUIBreadCrumb::mouseDown(const uip::Event& event) {
    press(event.location);
}

void NRUIBreadCrumb::rightMouseDown(const uip::Event& event) {
    press(event.location);
}

void NRUIBreadCrumb::mouseMoved(const uip::Event& event) {
    const auto item = itemAt(event.location);
    // Moving straight from one item onto another redraws too, so the highlight follows.
    const bool changed = item.has_value() != m_isHovering || (item && *item != m_hoverIndex);
    if (item) m_hoverIndex = *item;
    m_isHovering = item.has_value();
    if (changed) setNeedsDisplay();
}

// The click goes to the item under the pointer at release, wherever the press began.
void NRUIBreadCrumb::release(const QPointF& point, bool rightClick) {
    const auto item = itemAt(point);
    // The click is delivered before the press flag is cleared, so the delegate runs while the view
    // still counts as being clicked.
    if (item) doTheBreadCrumbWithRightAtIndex(rightClick, *item);
    m_isHovering = item.has_value();
    m_isClicking = false;
    setNeedsDisplay();
}

void NRUIBreadCrumb::mouseUp(const uip::Event& event) {
    release(event.location, false);
}

void NRUIBreadCrumb::rightMouseUp(const uip::Event& event) {
    release(event.location, true);
}

void NRUIBreadCrumb::mouseExited(const uip::Event& /*event*/) {
    // Only hover ends here; a pressed item keeps its pressed look until a button is released.
    m_isHovering = false;
    setNeedsDisplay();
}

void NRUIBreadCrumb::doTheBreadCrumbWithRightAtIndex(bool rightClick, uint64_t index) {
    if (!rightClick && m_menuOnLeftClick) {
        qInfo().noquote() << "MENU NO IS IMPLEMENTED OF YETS : [";
        return;
    }
    if (rightClick && m_menuOnRightClick) {
        qInfo().noquote() << "MENU OF RIGHTSCLICKING NOT IS IMPLEMENTED YETS : [";
        return;
    }
    clickAtIndexRightClick(index, rightClick);
    setNeedsDisplay();
}
