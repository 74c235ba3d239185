/*
 * Makes the anchors that the window's parts are placed in and computes their frames from the
 * bounds, with y counted upward from the bottom edge. setup() creates all of them before the first
 * layout, and setMenuBar() lays them out again because the menu's height pushes the toolbar down.
 * Between these calls the autoresizing masks carry the frames along.
 */
#include "morva/shell/ZBWaveEditorContentView.h"
#include "morva/shell/ZBAnchorView.h"

#include "platform/ui/Autoresizing.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/WidgetFrame.h"

#include <QMenuBar>

#include <algorithm>

ZBWaveEditorContentView::ZBWaveEditorContentView(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent) {}

void ZBWaveEditorContentView::setup() {
    NRUIView::setup();
    m_transport = makeAnchor();
    m_toolbar = makeAnchor();
    m_meterLeft = makeAnchor();
    m_meterRight = makeAnchor();
    m_waveEditor = makeAnchor();
    // Controllers that only answer commands: their views take no room.
    m_editController = makeAnchor();
    m_effectsController = makeAnchor();
    m_historyController = makeAnchor();
    m_markerController = makeAnchor();
    layoutAnchors();
}

ZBAnchorView* ZBWaveEditorContentView::makeAnchor() {
    ZBAnchorView* anchor = uip::View::create<ZBAnchorView>(QRectF(), this);
    anchor->show();
    return anchor;
}

void ZBWaveEditorContentView::setMenuBar(QMenuBar* menuBar) {
    m_menuBar = menuBar;
    menuBar->setParent(this);
    // Qt hides a widget when its parent is changed, so it has to be shown again.
    menuBar->show();
    layoutAnchors();
}

void ZBWaveEditorContentView::layoutAnchors() {
    // Before setup() has made the anchors there is nothing to place.
    if (!m_transport) return;
    const double width = bounds().width(), height = bounds().height();
    const double menuHeight = m_menuBar ? m_menuBar->sizeHint().height() : 0;
    if (m_menuBar) {
        uip::setWidgetFrame(*m_menuBar, {0, height - menuHeight, width, menuHeight});
        uip::setWidgetAutoresizingMask(*m_menuBar, uip::ViewWidthSizable | uip::ViewMinYMargin);
    }
    // With height 600 and a menu of 22 the toolbar starts at 600 - 22 - 44 = 534 and the middle
    // gets 534 - 56 = 478. In a window too low for all strips the maximum holds the toolbar at 56,
    // so the middle shrinks to 0 and never turns negative.
    const double toolbarBottom = std::max(kTransportHeight, height - menuHeight - kToolbarHeight);
    const double middleHeight = toolbarBottom - kTransportHeight;
    const auto place = [](NRUIView* anchor, const QRectF& frame, unsigned mask) {
        anchor->setFrame(anchor->centerScanRect(frame));
        anchor->setAutoresizingMask(mask);
    };
    place(m_toolbar, {0, toolbarBottom, width, kToolbarHeight}, uip::ViewWidthSizable | uip::ViewMinYMargin);
    // The bar keeps its width in the middle; each meter keeps its edge.
    place(m_transport, {width / 2 - kTransportWidth / 2, 0, kTransportWidth, kTransportHeight},
          uip::ViewMinXMargin | uip::ViewMaxXMargin | uip::ViewMaxYMargin);
    // Centres the meters on the transport strip: 28 - 11 = 17 from the bottom.
    const double meterY = kTransportHeight / 2 - kMeterHeight / 2;
    place(m_meterLeft, {kMeterMargin, meterY, kMeterWidth, kMeterHeight},
          uip::ViewMaxXMargin | uip::ViewMaxYMargin);
    place(m_meterRight, {width - kMeterMargin - kMeterWidth, meterY, kMeterWidth, kMeterHeight},
          uip::ViewMinXMargin | uip::ViewMaxYMargin);
    place(m_waveEditor, {0, kTransportHeight, width, middleHeight},
          uip::ViewWidthSizable | uip::ViewHeightSizable);
}

void ZBWaveEditorContentView::drawContent(uip::Canvas& canvas) {
    canvas.fillRect(bounds(), uip::Color::white(0.93));
}
