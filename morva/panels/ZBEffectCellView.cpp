/*
 * Lays out and draws one chain row and turns mouse presses on it into actions for its owner.
 * setup() makes the four children and places them by calling frameDidChange(), which runs again on
 * later frame changes. mouseDown() and mouseDragged() share m_pressLocation and m_dragStarted, so
 * one press sends at most one action, either the double click or the drag. The row's title, tags
 * and button targets are filled in from outside.
 */
#include "morva/panels/ZBEffectCellView.h"

#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUISegmentedButton.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUITransportButton.h"
#include "duvaver2/NRUIKit/Views/NRUILabel/NRUILabel.h"
#include "morva/panels/EffectTransportSwitches.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Event.h"
#include "platform/ui/Responder.h"

#include <QApplication>
#include <QLineF>

namespace {

constexpr double kInset = 2;
constexpr double kPadding = 8;
constexpr double kControlHeight = 24;
constexpr double kNameHeight = 17;
constexpr double kSwitchWidth = 28;
constexpr double kEditWidth = 44;
constexpr double kRemoveWidth = 62;

// The divider follows closedRight, so of the pair Edit (open left, closed right) draws the line
// between them and Remove does not draw a second one.
NRUISegmentedButton* makeSegment(QWidget& parent, const QString& title, bool closedLeft, bool closedRight) {
    auto* button = uip::View::create<NRUISegmentedButton>(QRectF(0, 0, kEditWidth, kControlHeight), &parent);
    button->setTitle(title);
    button->setClosedLeft(closedLeft);
    button->setClosedRight(closedRight);
    button->setDrawsDivider(closedRight);
    return button;
}

} // namespace

ZBEffectCellView::ZBEffectCellView(const QRectF& frame, QWidget* parent) : NRUIView(frame, parent) {}

void ZBEffectCellView::setup() {
    NRUIView::setup();
    m_effectOnlineButton =
        makeTransportSwitch(*this, QRectF(0, 0, kSwitchWidth, kControlHeight),
                            QStringLiteral("onoffbuttoniconoff"), 11, QStringLiteral("Bypass"));
    m_effectOnlineButton->setIsFlat(true);
    m_effectNameField = uip::View::create<NRUILabel>(QRectF(), this);
    m_effectNameField->setAlignment(NRUILabel::Left);
    m_editButton = makeSegment(*this, QStringLiteral("Edit"), false, true);
    m_removeButton = makeSegment(*this, QStringLiteral("Remove"), true, false);
    frameDidChange();
}

void ZBEffectCellView::frameDidChange() {
    // A frame change can arrive before setup() has made the children; setup() calls this itself
    // afterwards, so no layout is lost.
    if (!m_effectOnlineButton) return;
    const QRectF area = bounds();
    const double y = (area.height() - kControlHeight) / 2;
    m_effectOnlineButton->setFrame(QRectF(kPadding, y, kSwitchWidth, kControlHeight));
    // Placed from the right edge inwards: in a 300 by 40 row Remove starts at 230, Edit at 186,
    // and the name gets 186 - 8 - 44 = 134 from x 44.
    const double removeX = area.width() - kPadding - kRemoveWidth;
    m_removeButton->setFrame(QRectF(removeX, y, kRemoveWidth, kControlHeight));
    m_editButton->setFrame(QRectF(removeX - kEditWidth, y, kEditWidth, kControlHeight));
    const double nameX = kPadding * 2 + kSwitchWidth;
    m_effectNameField->setFrame(QRectF(nameX, (area.height() - kNameHeight) / 2,
                                       std::max(0.0, removeX - kEditWidth - kPadding - nameX), kNameHeight));
}

void ZBEffectCellView::drawContent(uip::Canvas& canvas) {
    NRUIView::drawContent(canvas);
    canvas.fillRect(centerScanRect(bounds().adjusted(kInset, kInset, -kInset, -kInset)),
                    NRUIColor::uiBackgroundColorWithLevel(0));
}

void ZBEffectCellView::mouseDown(const uip::Event& event) {
    m_pressLocation = event.location;
    m_dragStarted = false;
    if (event.clickCount == 2) {
        // Marks the press as used up, so moving the mouse after a double click cannot also begin a
        // drag.
        m_dragStarted = true;
        if (m_owner) uip::sendAction("tableDoubleClicked:", m_owner, this);
    }
}

void ZBEffectCellView::mouseDragged(const uip::Event& event) {
    // Small movements below the platform's drag distance still count as a click.
    if (m_dragStarted || QLineF(m_pressLocation, event.location).length() < QApplication::startDragDistance())
        return;
    // Set before posting, so further mouse moves of the same press do not post a second drag.
    m_dragStarted = true;
    // Posted: the drag runs its own event loop, in which a drop may replace this cell.
    if (m_owner) uip::postAction("beginDraggingEffectRow:", m_owner, this);
}
