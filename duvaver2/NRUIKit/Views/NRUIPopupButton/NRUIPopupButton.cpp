/*
 * Shows the chosen item of a menu as a button title and lets the user pick another. The selection
 * is kept as an index into the menu, and each way of changing it ends in animateToNewTitle(),
 * which slides the old title out while the new one slides in. Both mouse buttons open the menu
 * through runMenu(), which ticks the current item beforehand and takes over the choice afterwards.
 * The icon is a layer of its own whose frame follows the button state. The toolbar variant changes
 * only the looks.
 */
#include "duvaver2/NRUIKit/Views/NRUIPopupButton/NRUIPopupButton.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PopUpMenu.h"
#include "platform/ui/Transaction.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPointer>

#include <cmath>

namespace {

constexpr char kTextAnimationValueKey[] = "textAnimationValue";
// The right-hand part that holds the triangle, and the triangle's size.
constexpr double kDropDownWidth = 32;
constexpr QSizeF kDropDownIconSize(7, 5);
constexpr double kIconLeft = 7;
constexpr double kTitleShiftForIcon = 14;

// Menu items are not checkable by default, and an item that is not checkable shows no tick. Ticks
// on other items are left alone here.
void tickItem(QAction* item) {
    item->setCheckable(true);
    item->setChecked(true);
}

// Titles of even-height buttons sit one point higher, so that they look centred.
double evenHeightLift(double height) {
    // The fraction is dropped first, so 24 and 24.5 both give 1, and 25 gives 0.
    return std::fmod(std::trunc(height), 2.0) == 0 ? 1 : 0;
}

} // namespace

NRUIPopupButton::NRUIPopupButton(const QRectF& frame, QWidget* parent) : NRUIButton(frame, parent) {
    setColorForKey(NRUIColor::uiStrokeColorWithLevel(0), kNRUIStrokeColorNormal);
    m_dropdownIcon = uip::Image::named(QStringLiteral("dropdownicon"));
    // Gives the button a title and something to open until setMenu() is called with a real menu.
    auto placeholder = std::make_shared<QMenu>();
    for (int item = 1; item <= 5; ++item)
        placeholder->addAction(QStringLiteral("Item %1").arg(item));
    setMenu(std::move(placeholder));
}

void NRUIPopupButton::setMenu(std::shared_ptr<QMenu> menu) {
    m_menu = std::move(menu);
    const QList<QAction*> items = m_menu ? m_menu->actions() : QList<QAction*>();
    // The index is kept if the new menu is long enough: 2 stays 2 in a menu of four items but
    // becomes 0 in a menu of two. An empty or null menu leaves the index alone, so it can apply
    // again to a later menu.
    if (m_selectedItemIndex >= 0 && m_selectedItemIndex < items.size()) {
        QAction* selected = items[m_selectedItemIndex];
        animateToNewTitle(selected->text());
        tickItem(selected);
    } else if (!items.isEmpty()) {
        m_selectedItemIndex = 0;
        animateToNewTitle(items.first()->text());
    } else {
        animateToNewTitle(QStringLiteral("No Items in Menu!"));
    }
    setNeedsDisplay();
}

void NRUIPopupButton::setSelectedItemIndex(int64_t index) {
    const qsizetype count = m_menu ? m_menu->actions().size() : 0;
    // A wrong index only logs a warning; selection and title stay as they were. A null menu counts
    // as having no items.
    if (index < 0 || index >= count) {
        qWarning("NRUIPopupButton: item index %lld is outside the menu of %lld items",
                 static_cast<long long>(index), static_cast<long long>(count));
        return;
    }
    // No tick is set here, because menuWillOpen() sets it from this index each time the menu is
    // shown.
    m_selectedItemIndex = index;
    animateToNewTitle(m_menu->actions()[index]->text());
    setNeedsDisplay();
}

void NRUIPopupButton::animateToNewTitle(const QString& title) {
    // An unchanged title must not slide, for example when the user picks the current item again.
    if (title == this->title()) return;
    m_textIsAnimating = true;
    // Has to be read before setTitle() replaces it. If a slide is still running, the title that
    // was coming in becomes the one going out.
    m_oldTitle = this->title();
    setTitle(title);
    m_textAnimationValue = 0;
    animateValue(kTextAnimationValueKey, 0, 1, m_textAnimationDuration,
                 [this](double value) { setTextAnimationValue(value); });
}

void NRUIPopupButton::setTextAnimationValue(double value) {
    m_textAnimationValue = value;
    setNeedsDisplay();
}

void NRUIPopupButton::setState(uint64_t state) {
    NRUIButton::setState(state);
    // The icon's size depends on the state, so the layer is brought up to date after the base
    // class has stored the new one.
    updateIconLayer();
}

void NRUIPopupButton::setIcon(const uip::Image& icon) {
    m_icon = icon;
    // Runs setShowsIcon() again to put the new image into the layer; a hidden icon gets it when it
    // is next shown.
    if (m_showsIcon) setShowsIcon(true);
}

void NRUIPopupButton::setShowsIcon(bool shows) {
    m_showsIcon = shows;
    if (!shows) {
        // The layer is only detached and kept for the next time the icon is shown.
        if (m_iconLayer) m_iconLayer->removeFromSuperlayer();
        return;
    }
    if (!m_iconLayer) m_iconLayer = std::make_shared<uip::Layer>();
    // Keeps repeated calls, such as those from setIcon(), from adding the layer twice.
    if (!m_iconLayer->superlayer()) {
        m_iconLayer->setContentsScale(backingScaleFactor());
        layer().addSublayer(m_iconLayer);
    }
    // The layer may be attached before there is an image; setIcon() comes back here once there is
    // one.
    if (m_icon.isNull()) return;
    m_iconLayer->setContents(m_icon);
    updateIconLayer();
}

double NRUIPopupButton::iconLayerInset() const {
    // A negative inset makes the icon larger on all sides: one 16 wide becomes 22 wide under the
    // pointer and 30 while pressed.
    return state() == Hover ? -3 : state() == Active ? -7 : 0;
}

QRectF NRUIPopupButton::iconLayerFrame() const {
    const double inset = iconLayerInset();
    const QRectF rect(kIconLeft, (bounds().height() - m_iconSize.height()) / 2, m_iconSize.width(),
                      m_iconSize.height());
    return centerScanRect(rect.adjusted(inset, inset, -inset, -inset));
}

void NRUIPopupButton::updateIconLayer() {
    if (!m_iconLayer) return;
    // The frame change runs inside its own transaction so that it gets the button's timing, with
    // the way out taking half as long again as animateOutDuration().
    uip::ScopedTransaction transaction;
    uip::Transaction::setAnimationDuration(doesAnimateIn() ? animateInDuration()
                                                           : 1.5 * animateOutDuration());
    m_iconLayer->setFrame(iconLayerFrame());
}

QRectF NRUIPopupButton::titleArea() const {
    QRectF area = bounds();
    // With a divider and an icon 16 wide, a button 200 wide leaves 200 - 32 - 16 = 152 for the
    // title, starting at x 14.
    if (m_showsDivider) area.setWidth(area.width() - kDropDownWidth);
    if (m_showsIcon) {
        area.setWidth(area.width() - m_iconSize.width());
        area.moveLeft(area.x() + kTitleShiftForIcon);
    }
    return area;
}

QRectF NRUIPopupButton::titleRectAt(double t) const {
    const QRectF area = titleArea();
    QRectF rect = m_titleString ? NRUIAttributedStringBounds(*m_titleString) : QRectF();
    rect.setWidth(std::min(rect.width(), area.width()));
    rect = NRUICenterRectInRect(rect, area);
    // At 0 the title lies just outside the edge at y 0, and at 1 it is at rest. With a height of
    // 12 and a resting y of 6 it goes from -12 through -3 to 6, before the lift for even heights.
    if (m_textIsAnimating) rect.moveTop(rect.y() * t - (1 - t) * rect.height());
    rect.moveTop(rect.y() + evenHeightLift(bounds().height()));
    return centerScanRect(rect);
}

std::optional<QRectF> NRUIPopupButton::oldTitleRectAt(double t) const {
    if (!m_textIsAnimating || !m_oldTitleString) return std::nullopt;
    const QRectF area = titleArea();
    QRectF rect = NRUIAttributedStringBounds(*m_oldTitleString);
    rect.setWidth(std::min(rect.width(), area.width()));
    rect = NRUICenterRectInRect(rect, area);
    // Moves from the resting place to the opposite edge: in a button 24 high, a title at y 6 is at
    // 15 halfway and at 24 at the end, again before the lift.
    rect.moveTop(rect.y() + t * (bounds().height() - rect.y()) + evenHeightLift(bounds().height()));
    return centerScanRect(rect);
}

void NRUIPopupButton::drawContent(uip::Canvas& canvas) {
    NRUIButton::drawContent(canvas);
    // Switching off the drop-down icon also leaves out the divider, whatever m_showsDivider says.
    if (!m_showsDropDownIcon) return;
    drawDropdownIcon(canvas);
    drawDivider(canvas);
}

void NRUIPopupButton::drawTitle(uip::Canvas& canvas) {
    const uip::Color color = textColorForCurrentStateWithAnimationValue(animationValue());
    // Built once and then updated in place.
    const auto keep = [&](std::optional<uip::AttributedString>& string, const QString& text) {
        if (!string) string.emplace(text, titleFont(), color);
        string->setString(text);
        string->setColor(color);
        string->setFont(titleFont());
    };
    // The title rectangles are measured from these strings, so text and font have to be current
    // before titleRectAt() and oldTitleRectAt() are called.
    keep(m_titleString, title());
    if (m_textIsAnimating) {
        keep(m_oldTitleString, m_oldTitle);
        // The rectangle can be dereferenced because the title is animating and the old string has
        // just been set, the two things oldTitleRectAt() asks for.
        m_oldTitleString->draw(canvas, *oldTitleRectAt(m_textAnimationValue));
    }
    m_titleString->draw(canvas, titleRectAt(m_textAnimationValue));
    // Cleared only after the last step has been drawn. At 1 the sliding formula already gives the
    // resting place, so the title does not jump when the flag goes.
    if (m_textAnimationValue == 1) m_textIsAnimating = false;
}

uip::Image NRUIPopupButton::tintImage(const uip::Image& image, double scale) const {
    const uip::Color color = textColorForCurrentStateWithAnimationValue(animationValue());
    return uip::Image::render(kDropDownIconSize, scale, [&](uip::Canvas& canvas) {
        const QRectF whole = canvas.centerScanRect(QRectF(QPointF(0, 0), kDropDownIconSize));
        canvas.fillRect(whole, color);
        // Keeps the colour only where the image is opaque, so the image serves as a mask and its
        // own colours do not matter.
        canvas.drawImage(image, whole, 1.0, QPainter::CompositionMode_DestinationIn);
    });
}

void NRUIPopupButton::drawDropdownIcon(uip::Canvas& canvas) {
    if (m_dropdownIcon.isNull()) return;
    const uip::Image tinted = tintImage(m_dropdownIcon, canvas.devicePixelRatio());
    const QSizeF size = tinted.size();
    // Centred in the right-hand 32 points and moved by one point in y. With an image 7 wide, a
    // button 100 wide gives x = 68 + 12.5 = 80.5.
    const QRectF rect(bounds().width() - kDropDownWidth + (kDropDownWidth - size.width()) / 2,
                      -1 + (bounds().height() - size.height()) / 2, size.width(), size.height());
    canvas.drawImage(tinted, centerScanRect(rect));
}

void NRUIPopupButton::drawDivider(uip::Canvas& canvas) {
    if (!m_showsDivider) return;
    canvas.fillRect(QRectF(bounds().width() - kDropDownWidth, 0, 1, bounds().height()),
                    colorForKey(kNRUIStrokeColorNormal));
}

void NRUIPopupButton::menuWillOpen(QMenu& menu) {
    uip::tickOnlyItem(menu, m_selectedItemIndex);
}

void NRUIPopupButton::menuDidClose(QMenu& menu, QAction* chosen) {
    // The pointer may have moved anywhere while the menu was open, so the state is taken from
    // where it is now.
    const bool pointerInside = bounds().contains(mapToBounds(mapFromGlobal(QCursor::pos())));
    setState(pointerInside ? Hover : Normal);
    // An item of a submenu names no item of this menu.
    const qsizetype index = chosen ? menu.actions().indexOf(chosen) : -1;
    // Closing the menu without a choice gives -1 and leaves selection and title unchanged.
    if (index >= 0) {
        tickItem(chosen);
        animateToNewTitle(chosen->text());
        m_selectedItemIndex = index;
    }
    setNeedsDisplay();
}

// Needs a menu, so both callers check m_menu first. The callback refers to local variables, so
// show must not keep it after returning.
void NRUIPopupButton::runMenu(
    const std::function<QAction*(QMenu&, const std::function<void(QAction*)>&)>& show) {
    // Kept while shown: the chosen item's action may replace the button's menu or close its window.
    const std::shared_ptr<QMenu> menu = m_menu;
    const QPointer<NRUIPopupButton> self(this);
    bool closed = false;
    menuWillOpen(*menu);
    // The callback brings title and selection up to date while the button still exists, and notes
    // that the closing has been dealt with.
    show(*menu, [&](QAction* chosen) {
        closed = true;
        menuDidClose(*menu, chosen);
    });
    // Covers a menu closed without calling back. The button is checked first because it may have
    // been destroyed in the meantime.
    if (self && !closed) menuDidClose(*menu, nullptr);
}

void NRUIPopupButton::mouseUp(const uip::Event& event) {
    if (!isEnabled()) return;
    // Only a press that is still active and released inside opens the menu; otherwise the button
    // just goes back to Normal.
    if (bounds().contains(event.location) && state() == Active && m_menu) {
        runMenu([this](QMenu& menu, const std::function<void(QAction*)>& willSend) {
            return uip::popUpMenu(menu, *this, 0, pullsDown(), willSend);
        });
        // Nothing of the button may be used after runMenu(), since the chosen action can have
        // destroyed it.
        return;
    }
    setState(Normal);
    setNeedsDisplay();
}

void NRUIPopupButton::rightMouseDown(const uip::Event& event) {
    if (!m_menu) return;
    // Shows the same menu as a context menu for this event, and a choice changes the selection
    // just as with the left button.
    runMenu([&](QMenu& menu, const std::function<void(QAction*)>& willSend) {
        return uip::popUpContextMenu(menu, event, *this, willSend);
    });
}

void NRUIPopupButton::viewDidChangeBackingProperties() {
    if (m_iconLayer) m_iconLayer->setContentsScale(backingScaleFactor());
}

NRUIToolbarPopupButton::NRUIToolbarPopupButton(const QRectF& frame, QWidget* parent)
    : NRUIPopupButton(frame, parent) {
    setShowsDropDownIcon(true);
    // Without the divider, titleArea() sets nothing aside for the triangle, so the title is
    // centred over the full width.
    setShowsDivider(false);
    // No shadow.
    setShadow(uip::Color::clear(), {}, 0, 0);
    setOverflowMargins({});
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(-2), kNRUIBackgroundColorNormal);
    setColorForKey(NRUIColor::uiBackgroundColorWithLevel(-1), kNRUIBackgroundColorHover);
    setColorForKey(NRUIColor::uiControlActiveColorWithLevel(0), kNRUIBackgroundColorActive);
}

uip::Path NRUIToolbarPopupButton::bezierPathForKey(const QString& key) const {
    if (key != kNRUIBezelPath) return NRUIPopupButton::bezierPathForKey(key);
    // Half the height as radius makes the ends semicircles: 12 for a button 24 high. Paths for
    // other keys come from the base class.
    const double radius = bounds().height() / 2;
    return uip::Path::roundedRect(bounds(), radius, radius);
}
