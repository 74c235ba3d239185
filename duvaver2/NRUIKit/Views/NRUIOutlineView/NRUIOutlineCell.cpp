/*
 * Keeps one outline node's state, geometry, icon images and layers in step. Mouse events arrive in
 * canvas coordinates, are converted to the node's own and tested against the icon's hot area and
 * the body; the result changes the node state or the icon state, and updateLayer then carries both
 * to the layers. Geometry setters go through updateLayerFrameWithAnimation instead. The body layer
 * calls back into drawLayerInContext for connectors and subclass data. Layers exist only after
 * setup, so updateLayer and setState must not run before it. Actions leave through the weakly held
 * delegate.
 */
#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NRUIOutlineCell.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NROutlineViewCellDelegate.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUIKeys.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Transaction.h"

#include <QDebug>
#include <QFont>

namespace {

// Serves both as the diameter of a connector dot and as its gap to the body's side edge.
constexpr double kConnectorSide = 8;
constexpr double kBezelAnimationDuration = 0.4;

// Colour keys by look: normal, hover, active (pressed and on), disabled.
constexpr const char* kFillKeys[] = {kNRUIFillColorNormal, kNRUIFillColorHover, kNRUIFillColorActive,
                                     kNRUIFillColorDisabled};
// Must keep the same order as kFillKeys, because one index from lookForState picks from both.
constexpr const char* kStrokeKeys[] = {kNRUIStrokeColorNormal, kNRUIStrokeColorHover, kNRUIStrokeColorActive,
                                       kNRUIStrokeColorDisabled};

// Maps a state to a slot in the key tables. The state value itself cannot be the index: On is 3
// but shares slot 2 with Pressed, and Disabled is 4, one past the last slot. Unknown values get
// the normal look.
size_t lookForState(uint64_t state) {
    switch (state) {
    case NROutlineViewCell::Hover:
        return 1;
    case NROutlineViewCell::Pressed:
    case NROutlineViewCell::On:
        return 2;
    case NROutlineViewCell::Disabled:
        return 3;
    default:
        return 0;
    }
}

void logConnectionsMissing() {
    qInfo().noquote() << "addConnections & connections overall need to be implemented";
}

} // namespace

// Fills in what needs neither layers nor a shared owner; the rest waits for setup.
NRUIOutlineCell::NRUIOutlineCell() {
    using C = NRUIColor;
    // Hover and active share one fill and differ only in their border, while disabled shares the
    // normal border and differs only in its fill. These are base colours; colorForKey applies the
    // node's brightness when they are read.
    m_colorDictionary = {
        {kNRUIFillColorNormal, C::uiBackgroundColorWithLevel(0)},
        {kNRUIFillColorHover, C::uiBackgroundColorWithLevel(-1)},
        {kNRUIFillColorActive, C::uiBackgroundColorWithLevel(-1)},
        {kNRUIFillColorDisabled, C::uiBackgroundColorWithLevel(1)},
        {kNRUIStrokeColorNormal, C::uiControlNormalColorWithLevel(0)},
        {kNRUIStrokeColorHover, C::uiControlNormalColorWithLevel(1)},
        {kNRUIStrokeColorActive, C::uiControlActiveColorWithLevel(0)},
        {kNRUIStrokeColorDisabled, C::uiControlNormalColorWithLevel(0)},
    };
    // A random colour stands until setConnectionColor replaces it, as initWithCell does.
    m_connectionColor = NRUIColor::randomColor().NSColor();
}

// Runs after construction because createLayer needs shared_from_this, which works only once a
// shared_ptr owns the node. The icon images are rendered once with the colours and brightness of
// this moment; later colour changes do not reach them, so a new look needs new images through
// setCellActionIconForState.
void NRUIOutlineCell::setup() {
    for (uint64_t iconState : {IconDisabled, IconPeeking, IconPointed, IconPressed})
        setCellActionIconForState(createActionImageForState(iconState), iconState);
    // The root layer has to exist before createActionLayer inserts the icon into it. Both calls
    // leave the layers without frames, colours or icon contents; setting a frame and calling
    // updateLayer supply those.
    createLayer();
    createActionLayer();
}

// The result is a plain NRUIOutlineCell even when source is a subclass. Apart from setFrame, the
// setters used here only store values, so the copied look appears at the next updateLayer.
std::shared_ptr<NRUIOutlineCell> NRUIOutlineCell::initWithCell(const NROutlineViewCell& source) {
    auto cell = create();
    if (source.delegate()) cell->setDelegate(source.delegate());
    cell->setConnectionColor(NRUIColor::colorWithNSColor(source.connectionColor())
                                 .randomVariationWithDivergentHueSaturationAndBrightness(0.05f, 0.15f, 0.1f)
                                 .NSColor());
    // Copies the body frame, to which setFrame adds the icon strip again. Passing realFrame here
    // would make each copy 26 wider than its source.
    cell->setFrame(source.frame());
    cell->setIsSwitch(source.isSwitch());
    // The interface does not expose these properties, so they are taken over only when the source
    // really is an NRUIOutlineCell; other nodes leave the defaults in place.
    if (const auto* outline = dynamic_cast<const NRUIOutlineCell*>(&source)) {
        cell->setBrightness(outline->brightness());
        cell->setNumInputs(outline->numInputs());
        cell->setNumOutputs(outline->numOutputs());
        cell->setCornerRadius(outline->cornerRadius());
        cell->setStrokeWidth(outline->strokeWidth());
        cell->setShowsConnectors(outline->showsConnectors());
        cell->setIsSelfSwitching(outline->isSelfSwitching());
        for (uint64_t iconState : {IconDisabled, IconPointed, IconPressed, IconPeeking})
            cell->setCellActionIconForState(outline->cellActionIconForState(iconState), iconState);
    }
    return cell;
}

void NRUIOutlineCell::createLayer() {
    m_layer = std::make_shared<uip::Layer>();
    m_foreGroundLayer = std::make_shared<uip::Layer>();
    m_foreGroundLayer->setDelegate(std::static_pointer_cast<uip::LayerDelegate>(shared_from_this()));
    // Frame changes do not ask for a redraw themselves; this makes a resized body redraw its
    // connectors and data.
    m_foreGroundLayer->setNeedsDisplayOnBoundsChange(true);
    m_layer->addSublayer(m_foreGroundLayer);
}

// Index 0 puts the icon below the body layer, so the body covers whatever part of the icon lies
// inside its edge. That is what makes the hidden and peeking positions work.
void NRUIOutlineCell::createActionLayer() {
    m_actionIconLayer = std::make_shared<uip::Layer>();
    m_layer->insertSublayer(m_actionIconLayer, 0);
}

// Geometry ---------------------------------------------------------------------------------------

QRectF NRUIOutlineCell::frame() const {
    // m_frame includes the icon strip (19 + 7 = 26), so a stored width of 126 gives a body 100
    // wide.
    return m_frame.adjusted(0, 0, -iconStripWidth(), 0);
}

void NRUIOutlineCell::setFrame(const QRectF& frame) {
    placeFrame(frame, false);
}

void NRUIOutlineCell::animateToFrame(const QRectF& frame) {
    placeFrame(frame, true);
}

// Common path of setFrame and animateToFrame: the caller's body frame is widened by the strip, so
// a body 100 wide is stored as 126.
void NRUIOutlineCell::placeFrame(const QRectF& frame, bool animated) {
    m_frame = frame.adjusted(0, 0, iconStripWidth(), 0);
    updateLayerFrameWithAnimation(animated);
}

QRectF NRUIOutlineCell::bounds() const {
    return {QPointF(0, 0), size()};
}

// Only the size is used; the origin of the given rectangle is ignored and the node stays where it
// is.
void NRUIOutlineCell::setBounds(const QRectF& bounds) {
    setSize(bounds.size());
}

void NRUIOutlineCell::setOrigin(const QPointF& origin) {
    // Moves the stored rectangle without resizing it, so the strip needs no correction here.
    m_frame.moveTo(origin);
    updateLayerFrameWithAnimation(false);
}

void NRUIOutlineCell::setSize(const QSizeF& size) {
    m_frame.setSize({size.width() + iconStripWidth(), size.height()});
    updateLayerFrameWithAnimation(false);
}

// Leaves room at the sides for the connector dots, which end 16 from the edge. With a stroke of 2,
// a 100 x 40 body gives (20, 4, 60, 32). A body narrower than 40 or lower than 8 gives a negative
// size, which drawDataInRect overrides must expect.
QRectF NRUIOutlineCell::dataRect() const {
    const double dx = m_strokeWidth + 18, dy = m_strokeWidth + 2;
    return bounds().adjusted(dx, dy, -dx, -dy);
}

// Centres the dot vertically and keeps it 8 from its side. In a 100 x 40 body the input dot is at
// (8, 16) and the output dot at (84, 16), each 8 x 8.
QRectF NRUIOutlineCell::connectorRectForIndexIsInput(uint64_t /*index*/, bool input) const {
    const QRectF body = bounds();
    return {input ? kConnectorSide : body.width() - 2 * kConnectorSide, (body.height() - kConnectorSide) / 2,
            kConnectorSide, kConnectorSide};
}

// Colours and paths ------------------------------------------------------------------------------

void NRUIOutlineCell::setColorForKey(const uip::Color& color, const QString& key) {
    m_colorDictionary.insert(key, color);
}

// The brightness is applied to the result and never written back, so changing the level repeatedly
// does not make the stored colours drift. An unknown key yields the error colour, also at the
// node's level.
uip::Color NRUIOutlineCell::colorForKey(const QString& key) const {
    const auto found = m_colorDictionary.constFind(key);
    if (found == m_colorDictionary.cend()) return NRUIColor::uiErrorColorWithLevel(m_brightness);
    return NRUIColor::nsColorWithLevel(*found, m_brightness);
}

uip::Color NRUIOutlineCell::fillColor() const {
    return colorForKey(kFillKeys[lookForState(m_state)]);
}

uip::Color NRUIOutlineCell::strokeColor() const {
    return colorForKey(kStrokeKeys[lookForState(m_state)]);
}

uip::Color NRUIOutlineCell::connectorColorForIndexInput(uint64_t /*index*/, bool /*input*/) const {
    return strokeColor();
}

// Paths are in the node's own coordinates. Corner radii and the fill inset are fixed numbers here;
// m_cornerRadius shapes only the bezel that the layer draws. A key that matches nothing returns
// the whole body rectangle.
uip::Path NRUIOutlineCell::bezierPathForKey(const QString& key) const {
    const QRectF body = bounds();
    if (key == kNRUIStrokePath) {
        uip::Path ring = uip::Path::roundedRect(body, 4, 4);
        // The inner outline runs the other way round so that a winding fill leaves it open and
        // paints only a ring as wide as the stroke.
        ring.appendReversed(uip::Path::roundedRect(
            body.adjusted(m_strokeWidth, m_strokeWidth, -m_strokeWidth, -m_strokeWidth), 3, 3));
        return ring;
    }
    if (key == kNRUIFillPath || key == kNRUIBackgroundPath)
        return uip::Path::roundedRect(body.adjusted(2, 2, -2, -2), 3, 3);
    // Connector keys may carry an index after a space ("kNRUIIncomingConnectorPath 2").
    const QStringList parts = key.split(' ');
    // A missing or unreadable index becomes 0. split returns at least one part even for an empty
    // key, so parts[0] below always exists.
    const uint64_t index = parts.size() > 1 ? parts[1].toULongLong() : 0;
    if (parts[0] == kNRUIIncomingConnectorPath)
        return uip::Path::oval(connectorRectForIndexIsInput(index, true));
    if (parts[0] == kNRUIOutgoingConnectorPath)
        return uip::Path::oval(connectorRectForIndexIsInput(index, false));
    return uip::Path::rect(body);
}

// Drawing ----------------------------------------------------------------------------------------

void NRUIOutlineCell::drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) {
    // Only the body layer has drawn content; the icon layer shows a ready image through its
    // contents.
    if (&layer != m_foreGroundLayer.get()) return;
    canvas.saveGraphicsState();
    // The painter's font is changed inside the saved graphics state, so the restore below undoes
    // it for later drawing.
    if (!m_allowsFontSmoothing) {
        QFont font = canvas.painter().font();
        font.setStyleStrategy(QFont::NoSubpixelAntialias);
        canvas.painter().setFont(font);
    }
    drawContent(canvas);
    canvas.restoreGraphicsState();
}

// The order sets what lies on top: bezel, then connectors, then the subclass's data. Normally the
// layer's own background and border form the bezel. A subclass that sets m_bezelIsManuallyDrawn
// should do so before the first updateLayer, since colours already given to the layer are not
// taken back.
void NRUIOutlineCell::drawContent(uip::Canvas& canvas) {
    if (m_bezelIsManuallyDrawn) drawBezel(canvas);
    if (m_showsConnectors) drawConnectors(canvas);
    drawDataInRect(canvas, dataRect());
}

void NRUIOutlineCell::drawBezel(uip::Canvas& canvas) {
    canvas.fill(bezierPathForKey(kNRUIStrokePath), strokeColor());
    canvas.fill(bezierPathForKey(kNRUIFillPath), fillColor());
}

// Each dot gets its path from the virtual bezierPathForKey under an indexed key, so a subclass can
// spread the dots by overriding it. In this class the dots of one side coincide, and three inputs
// look like one.
void NRUIOutlineCell::drawConnectors(uip::Canvas& canvas) {
    for (uint64_t i = 0; i < m_numInputs; ++i)
        canvas.fill(bezierPathForKey(QStringLiteral("%1 %2").arg(kNRUIIncomingConnectorPath).arg(i)),
                    connectorColorForIndexInput(i, true));
    for (uint64_t i = 0; i < m_numOutputs; ++i)
        canvas.fill(bezierPathForKey(QStringLiteral("%1 %2").arg(kNRUIOutgoingConnectorPath).arg(i)),
                    connectorColorForIndexInput(i, false));
}

// Action icon ------------------------------------------------------------------------------------

void NRUIOutlineCell::setCellActionIconForState(const uip::Image& image, uint64_t iconState) {
    switch (iconState) {
    case IconPeeking:
        m_cellActionIconNormal = image;
        break;
    case IconPointed:
        m_cellActionIconHover = image;
        break;
    case IconPressed:
        m_cellActionIconActive = image;
        break;
    case IconDisabled:
        m_cellActionIconDisabled = image;
        break;
    default:
        break;
    }
}

uip::Image NRUIOutlineCell::cellActionIconForState(uint64_t iconState) const {
    switch (iconState) {
    case IconPointed:
        return m_cellActionIconHover;
    case IconPressed:
        return m_cellActionIconActive;
    case IconDisabled:
        return m_cellActionIconDisabled;
    default:
        return m_cellActionIconNormal;
    }
}

// The icon grows by 2 per step: 19 normally, 21 under the pointer and 23 while pressed.
QSizeF NRUIOutlineCell::cellActionLayerSizeForState(uint64_t iconState) {
    const double side = iconState == IconPressed ? 23 : iconState == IconPointed ? 21 : 19;
    return {side, side};
}

// For a 100 x 40 body, a hidden icon of 19 starts at x = 81, flush with the body's right edge.
// Peeking starts at about 87.3, so a third of it shows. Pointed (21) starts at 106 and pressed
// (23) at 105, which keeps both centred on 116.5.
QRectF NRUIOutlineCell::cellActionLayerFrameForState(uint64_t iconState) const {
    const QRectF body = bounds();
    const double side = cellActionLayerSizeForState(m_cellActionIconState).width();
    double x;
    if (iconState == IconHidden) {
        x = body.width() - side;
    } else if (iconState == IconPeeking) {
        x = body.width() - side / 1.5;
    } else {
        // Fully out, growing about the centre of the normal-sized icon.
        x = body.width() + m_cellActionIconMargin - (side - m_cellActionIconwidth) / 2;
    }
    return {x, (body.height() - side) / 2, side, side};
}

// The area starts at the body's edge, since the covered part of the icon belongs to the body. For
// a body 100 wide it spans x from 100 to 112 while peeking (26 - 19 + 5 = 12) and to 126 once
// pointed or pressed. The wider second area keeps the icon from slipping back as soon as the
// pointer follows it outwards.
QRectF NRUIOutlineCell::cellActionLayerHotRect() const {
    const double bodyWidth = bounds().width();
    switch (m_cellActionIconState) {
    case IconPointed:
    case IconPressed: {
        const QRectF icon = cellActionLayerFrameForState(m_cellActionIconState);
        return {bodyWidth, icon.y(), iconStripWidth(), icon.height()};
    }
    case IconPeeking: {
        const QRectF icon = cellActionLayerFrameForState(IconPeeking);
        const double width = iconStripWidth() - cellActionLayerSizeForState(IconPeeking).width() + 5;
        return {bodyWidth, icon.y(), width, icon.height()};
    }
    default:
        return {};
    }
}

// Paints an outer disc, a smaller disc that leaves a rim, and a plus on top. The two
// stroke-coloured variants go through colorForKey and so follow the brightness; the pressed and
// disabled ones use fixed levels.
uip::Image NRUIOutlineCell::createActionImageForState(uint64_t iconState) const {
    if (iconState == IconHidden) return {};
    uip::Color outer, middle, plus;
    switch (iconState) {
    case IconPointed:
        outer = plus = colorForKey(kNRUIStrokeColorHover);
        middle = NRUIColor::uiBackgroundColorWithLevel(0);
        break;
    case IconPressed:
        outer = plus = NRUIColor::uiWhiteColorWithLevel(0);
        middle = NRUIColor::uiGreenColorWithLevel(0);
        break;
    case IconDisabled: {
        const uip::Color grey = uip::Color::hsb(0, 0, 0.75f);
        outer = NRUIColor::nsColorWithLevel(grey, -1);
        middle = grey;
        plus = NRUIColor::nsColorWithLevel(grey, 2);
        break;
    }
    default:
        outer = plus = colorForKey(kNRUIStrokeColorNormal);
        middle = NRUIColor::uiBackgroundColorWithLevel(0);
        break;
    }
    // Drawn at twice the icon's size; the icon layer shows it scaled down.
    const double side = 2 * cellActionLayerSizeForState(iconState).width();
    return uip::Image::render(QSizeF(side, side), 1.0, [&](uip::Canvas& canvas) {
        const QRectF square(0, 0, side, side);
        canvas.fill(uip::Path::oval(square), outer);
        canvas.fill(uip::Path::oval(square.adjusted(2, 2, -2, -2)), middle);
        // For the normal icon the square is 38, so inner is 22 wide and the offset is (22 - 6) / 2
        // = 8. The upright bar then spans x from 16 to 22, centred on 19.
        const QRectF inner = square.adjusted(8, 8, -8, -8);
        const double bar = 6, offset = (inner.width() - bar) / 2;
        uip::Path cross = uip::Path::rect({inner.x() + offset, inner.y(), bar, inner.height()});
        cross.appendRect({inner.x(), inner.y() + offset, inner.width(), bar});
        canvas.fill(cross, plus);
    });
}

// Layers -----------------------------------------------------------------------------------------

void NRUIOutlineCell::setState(uint64_t state) {
    if (state == m_state) return;
    m_state = state;
    if (state == Normal) m_cellActionIconState = IconHidden;
    if (state == Hover) m_cellActionIconState = IconPeeking;
    updateLayer();
}

// The icon's move and its image change sit in separate transactions because they run at different
// speeds: 0.656 s for the frame and 0.328 s for the contents. The block ends the first transaction
// before the second begins.
void NRUIOutlineCell::updateLayer() {
    if (!m_bezelIsManuallyDrawn) updateLayerBezel();
    m_foreGroundLayer->setNeedsDisplay();
    {
        uip::ScopedTransaction transaction;
        uip::Transaction::setAnimationDuration(2 * m_cellActionIconAnimationDuration);
        m_actionIconLayer->setFrame(cellActionLayerFrameForState(m_cellActionIconState));
    }
    uip::ScopedTransaction transaction;
    uip::Transaction::setAnimationDuration(m_cellActionIconAnimationDuration);
    m_actionIconLayer->setContents(cellActionIconForState(m_cellActionIconState));
}

void NRUIOutlineCell::updateLayerFrameWithAnimation(bool animated) {
    // The frame can be set before setup has made the layers; m_frame then holds it, and a later
    // frame change passes it on.
    if (!m_layer) return;
    uip::ScopedTransaction transaction;
    if (animated) {
        uip::Transaction::setAnimationDuration(2 * m_cellActionIconAnimationDuration);
    } else {
        // Without this the layers would glide to the new place through their implicit animations
        // instead of jumping there.
        uip::Transaction::setDisableActions(true);
    }
    // The root is placed in canvas coordinates, its two children in the node's own. A 100 x 40
    // body at (50, 30) gives the root (50, 30, 126, 40) and the body layer (0, 0, 100, 40).
    m_layer->setFrame(realFrame());
    m_foreGroundLayer->setFrame(bounds());
    m_actionIconLayer->setFrame(cellActionLayerFrameForState(m_cellActionIconState));
}

void NRUIOutlineCell::updateLayerBezel() {
    uip::ScopedTransaction transaction;
    uip::Transaction::setAnimationDuration(kBezelAnimationDuration);
    m_foreGroundLayer->setBackgroundColor(fillColor());
    m_foreGroundLayer->setBorderColor(strokeColor());
    m_foreGroundLayer->setBorderWidth(m_strokeWidth);
    m_foreGroundLayer->setCornerRadius(m_cornerRadius);
}

// Events -----------------------------------------------------------------------------------------

void NRUIOutlineCell::clickAtLocationModifierFlagsClickCount(const QPointF& location,
                                                             uip::ModifierFlags flags, uint64_t clickCount) {
    if (m_state == Disabled) return;
    const QPointF point = convertPointToCell(location);
    // Depends on the current icon state, so it has to be worked out before anything below changes
    // that state.
    const bool onIcon = NRUIPointInRect(point, cellActionLayerHotRect());
    if (!NRUIPointInRect(point, nonDraggableArea()) && !onIcon) m_dragMayStart = true;
    if (onIcon && m_cellActionIconState != IconDisabled) {
        // A press on the icon leaves the node's own state alone and does not toggle a switch; the
        // icon action follows on release.
        m_cellActionIconState = IconPressed;
        updateLayer();
        return;
    }
    if (!m_isSwitch) {
        setState(Pressed);
        return;
    }
    // The switch toggles before the delegate is called, so the delegate already sees the new
    // state. Switching off goes to Hover, not Normal, because the pointer is still over the node.
    setState(m_state == On ? Hover : On);
    if (NRUIPointInRect(point, bounds()))
        primaryActionAtPointModifierFlagsClickCount(point, flags, clickCount);
}

// The location is tested against realFrame before conversion because both are in canvas
// coordinates; a release outside counts as the pointer leaving.
void NRUIOutlineCell::mouseUpAtPointModifierFlags(const QPointF& location, uip::ModifierFlags flags) {
    if (m_state == Disabled) return;
    if (!NRUIPointInRect(location, realFrame())) {
        mouseExited();
        return;
    }
    const QPointF point = convertPointToCell(location);
    if (NRUIPointInRect(point, cellActionLayerHotRect())) {
        // The delegate runs in the middle of this method and members are used afterwards, so the
        // owner must keep the node alive during the call.
        secondaryActionAtPointModifierFlags(point, flags);
        m_cellActionIconState = IconPointed;
        updateLayer();
    }
    // A switch has already acted on the press. For other nodes the final setState(Hover) does
    // nothing after an icon press, as the node was still in Hover, and the icon stays pointed.
    if (m_isSwitch) return;
    if (NRUIPointInRect(point, nonDraggableArea()))
        primaryActionAtPointModifierFlagsClickCount(point, flags, 1);
    setState(Hover);
}

void NRUIOutlineCell::mouseMovedAtLocationModifierFlags(const QPointF& location,
                                                        uip::ModifierFlags /*flags*/) {
    // Entering Hover first makes the icon peek, which gives it a hot area. While it is hidden that
    // area is empty, and the test below could not succeed on the first move.
    if (m_state == Normal) setState(Hover);
    const QPointF point = convertPointToCell(location);
    m_cellActionIconState = NRUIPointInRect(point, cellActionLayerHotRect()) ? IconPointed : IconPeeking;
    updateLayer();
}

void NRUIOutlineCell::mouseDraggedAtLocationModifierFlags(const QPointF& location,
                                                          uip::ModifierFlags /*flags*/) {
    // Only a press on the draggable part of the body sets m_dragMayStart, so a drag begun on the
    // icon does not move the node.
    if (NRUIPointInRect(convertPointToCell(location), nonDraggableArea())) return;
    if (m_dragMayStart) startDragging();
}

void NRUIOutlineCell::mouseExited() {
    m_dragMayStart = false;
    // On and Disabled survive the pointer leaving; a hovered node returns to Normal, which also
    // hides its icon.
    if (m_state == Hover || (m_isSwitch && m_state == Pressed)) setState(Normal);
}

void NRUIOutlineCell::rightClickAtLocationModifierFlagsClickCount(const QPointF& /*location*/,
                                                                  uip::ModifierFlags /*flags*/,
                                                                  uint64_t /*clickCount*/) {
    qInfo().noquote() << "… and rightly so";
}

void NRUIOutlineCell::rightMouseUpAtPointModifierFlags(const QPointF& /*point*/,
                                                       uip::ModifierFlags /*flags*/) {
    qInfo().noquote() << "do nothing";
}

// Actions ----------------------------------------------------------------------------------------

NROutlineViewCellDelegate* NRUIOutlineCell::answeringDelegate() const {
    return dynamic_cast<NROutlineViewCellDelegate*>(m_delegate.data());
}

void NRUIOutlineCell::primaryActionAtPointModifierFlagsClickCount(const QPointF& /*point*/,
                                                                  uip::ModifierFlags /*flags*/,
                                                                  uint64_t clickCount) {
    auto* delegate = answeringDelegate();
    if (!delegate) return;
    // A double click is offered first; if the delegate answers false, it falls through to the
    // normal action. mouseUpAtPointModifierFlags passes a count of 1, so of the callers here only
    // a switch's press can get this far.
    if (clickCount >= 2 && delegate->doubleClickActionFromCell(*this)) return;
    delegate->actionFromCell(*this);
}

void NRUIOutlineCell::primaryRightActionAtPointModifierFlagsClickCount(const QPointF& /*point*/,
                                                                       uip::ModifierFlags /*flags*/,
                                                                       uint64_t /*clickCount*/) {
    if (auto* delegate = answeringDelegate()) delegate->rightClickActionFromCell(*this);
}

void NRUIOutlineCell::secondaryActionAtPointModifierFlags(const QPointF& /*point*/,
                                                          uip::ModifierFlags /*flags*/) {
    if (auto* delegate = answeringDelegate()) delegate->iconActionFromCell(*this);
}

void NRUIOutlineCell::secondaryRightActionAtPointModifierFlags(const QPointF& /*point*/,
                                                               uip::ModifierFlags /*flags*/) {
    if (auto* delegate = answeringDelegate()) delegate->rightClickIconActionFromCell(*this);
}

void NRUIOutlineCell::startDragging() {
    if (auto* delegate = answeringDelegate()) delegate->startDraggingCell(*this);
}

// Connections ------------------------------------------------------------------------------------

void NRUIOutlineCell::setConnectionsWithOutgoingIndicesAndTargetIndices(
    const std::vector<std::shared_ptr<NROutlineViewCell>>& /*cells*/,
    const std::vector<int64_t>& /*outgoingIndices*/, const std::vector<int64_t>& /*targetIndices*/) {
    logConnectionsMissing();
}

void NRUIOutlineCell::addConnectionToAtOutgoingIndexToTargetIndex(
    const std::shared_ptr<NROutlineViewCell>& /*cell*/, int64_t /*outgoingIndex*/, int64_t /*targetIndex*/) {
    logConnectionsMissing();
}

void NRUIOutlineCell::removeConnectionTo(const std::shared_ptr<NROutlineViewCell>& /*cell*/) {
    logConnectionsMissing();
}
