/*
 * Runs a frameless top-level window that supplies its own title bar, buttons, shape, zoom and
 * full-screen behaviour on top of a plain QWidget. A setter stores its value and then calls
 * _layoutTrafficLightsAndContent, which places the title bar container, the buttons and the
 * content view from the current members, or redrawTitleBar where the look changes. Those layout
 * calls return early until _createTitlebarView has made the container, so the setup can use the
 * setters before that. Activation reports arrive through m_stateObserver and decide which window
 * is the main one, kept in a pointer that all windows share.
 */
#include "duvaver2/NRUIKit/Windows/NRUIWindow.h"

#include "duvaver2/NRUIKit/NRUIText.h"
#include "duvaver2/NRUIKit/Objects/NRUIColor/NRUIColor.h"
#include "duvaver2/NRUIKit/Views/NRUIButton/NRUIButton.h"
#include "duvaver2/NRUIKit/Windows/NRUITitlebarView.h"
#include "duvaver2/NRUIKit/Windows/NRUIWindowLayout.h"
#include "duvaver2/NRUIKit/Windows/QVTitlebarContainer.h"
#include "platform/ui/DialogPlacement.h"
#include "platform/ui/WidgetFrame.h"
#include "platform/ui/WindowSystem.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// A QPointer, so it turns null by itself when the main window is destroyed.
QPointer<NRUIWindow>& currentMainWindow() {
    static QPointer<NRUIWindow> window;
    return window;
}

// A replaced view goes at once from the screen and, once the event being handled is done (it may
// be one of its own), from memory.
void discard(QWidget* view) {
    if (!view) return;
    view->hide();
    view->deleteLater();
}

// A missing button counts as an empty rectangle, so the layout can be asked about all three lights
// at once.
QRectF frameOf(const NRUIWindowButton* button) {
    return button ? button->frame() : QRectF();
}

struct TrafficLightImageNames {
    QString active, inactive, rollover, notKeyWindow, pressed;
};

// The name "close-unsaved" gives "traffic-close-unsaved" with its "-hover" and "-down" forms; the
// inactive and not-key images are the same for every light.
TrafficLightImageNames imagesOfTrafficLight(const QString& light) {
    return {"traffic-" + light, QStringLiteral("traffic-disabled"), "traffic-" + light + "-hover",
            QStringLiteral("traffic-graphite"), "traffic-" + light + "-down"};
}

} // namespace

// The FullScreen bit is dropped from the stored mask, because styleMask() adds it from the
// window's actual state.
NRUIWindow::NRUIWindow(const QRect& contentRect, uint64_t styleMask, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_styleMask(styleMask & ~uint64_t(FullScreen)) {
    // Where a compositor blends windows the corners are see-through; elsewhere a mask cuts them.
    setAttribute(Qt::WA_TranslucentBackground, uip::compositorRuns());
    // Only the bottom edge moves: the window keeps the content rectangle's top left corner and
    // grows by the platform title bar's height.
    setGeometry(contentRect.adjusted(0, 0, 0, int(kPlatformTitlebarHeight)));
    // Comes before the setup has chosen the title bar's height, so this frame is provisional; the
    // first full layout sets the final one.
    setContentView(new QWidget);
    _doInitialWindowSetup();
}

NRUIWindow::~NRUIWindow() = default;

void NRUIWindow::_doInitialWindowSetup() {
    m_centerTrafficLightButtons = true;
    m_titleBarHeight = _cachedTitleBarHeight = kPlatformTitlebarHeight;
    m_trafficLightButtonsLeftMargin = kDefaultTrafficLightLeftMargin;
    // Needs the height assigned above, since it renders the title bar image from it.
    setBrightness(0);
    m_drawsTitleTextFontShadow = m_drawsTitleBarNoise = m_showsBaselineSeparator = false;
    m_trafficLightButtonsTopMargin = m_fullScreenButtonTopMargin = 3;
    m_trafficLightSeparation = kDefaultTrafficLightSeparation;
    setTitleBarHeight(22);
    m_titleFont = NRUIDefaultFontWithSize(float(NRUIDefaultFontSize() + 1));
    m_showsTitleInFullscreen = false;
    m_hideTitleBarInFullScreen = true;

    // Each light is always made and installed; a missing style bit only disables it.
    if (NRUIWindowUsesCustonTrafficLights) {
        NRUIWindowButton* close = makeButtonWithName("close");
        close->setEnabled(m_styleMask & Closable);
        setCloseButton(close);
        NRUIWindowButton* zoom = makeButtonWithName("zoom");
        zoom->setEnabled(m_styleMask & Resizable);
        setZoomButton(zoom);
        NRUIWindowButton* minimise = makeButtonWithName("minimise");
        minimise->setEnabled(m_styleMask & Miniaturizable);
        setMinimizeButton(minimise);
    }

    // These names must match the actions that the button setters pass to installButton, which
    // makes this window the buttons' target.
    respondTo("performClose:", [this](QObject*) { close(); });
    respondTo("performMiniaturize:", [this](QObject*) { showMinimized(); });
    respondTo("performZoom:", [this](QObject*) { zoom(); });
    // The exclusive or flips just the full-screen bit and leaves a maximised bit as it was.
    respondTo("toggleFullScreen:",
              [this](QObject*) { setWindowState(windowState() ^ Qt::WindowFullScreen); });

    m_stateObserver.observe(this);
    m_stateObserver.didChangeKey = [this] { activationChanged(); };
    m_stateObserver.willEnterFullScreen = [this] { windowWillEnterFullScreen(); };
    m_stateObserver.willExitFullScreen = [this] { windowWillExitFullScreen(); };
    m_stateObserver.didExitFullScreen = [this] { windowDidExitFullScreen(); };
    // isDrawnAsMain also depends on the application being active, so a change of that alone has to
    // refresh the title bar.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { _updateTitlebarView(); });

    // From here on the container exists and layouts take effect; the next call is the first one
    // that places anything.
    _createTitlebarView();
    _layoutTrafficLightsAndContent();
    _setupTrafficLightsTrackingArea();
}

// Main and key state ------------------------------------------------------------------------------

NRUIWindow* NRUIWindow::mainWindow() {
    // Null until a window that can become main has been activated, and again once that window is
    // gone.
    return currentMainWindow();
}

bool NRUIWindow::isDrawnAsMain() const {
    return isMainWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void NRUIWindow::activationChanged() {
    const bool key = isActiveWindow();
    // Drops repeated reports of the same state, so the become and resign methods run once per
    // change.
    if (key == m_wasKey) return;
    m_wasKey = key;
    if (!key) return resignKeyWindow();
    becomeKeyWindow();
    // A panel refuses here: it becomes key while the previous main window keeps its role and its
    // look.
    if (canBecomeMainWindow() && !isMainWindow()) {
        QPointer<NRUIWindow> previous = currentMainWindow();
        // The shared pointer moves before the old window resigns, so mainWindow() already answers
        // the new one while both refresh their title bars.
        currentMainWindow() = this;
        if (previous) previous->resignMainWindow();
        becomeMainWindow();
    }
}

void NRUIWindow::becomeKeyWindow() {
    _updateTitlebarView();
    _layoutTrafficLightsAndContent();
    _setupTrafficLightsTrackingArea();
}

void NRUIWindow::resignKeyWindow() {
    _updateTitlebarView();
    _layoutTrafficLightsAndContent();
}

void NRUIWindow::becomeMainWindow() {
    // Needed besides the update in becomeKeyWindow, which runs before this window has taken over
    // the main role.
    _updateTitlebarView();
}

void NRUIWindow::resignMainWindow() {
    _updateTitlebarView();
}

void NRUIWindow::_updateTitlebarView() {
    redrawTitleBar();
    if (!m_titleBarView) return;
    const bool enabled = isDrawnAsMain();
    // Covers the title bar view's direct children. The close, minimise, zoom and full-screen
    // buttons are children of the window itself and keep their own enabled state.
    for (QObject* child : m_titleBarView->children()) {
        // Asked for by its own type first: QWidget::setEnabled is not virtual, so a call through a
        // QWidget pointer would pass by a version the button declares.
        if (auto* button = dynamic_cast<NRUIButton*>(child)) {
            button->setEnabled(enabled);
        } else if (auto* widget = qobject_cast<QWidget*>(child)) {
            widget->setEnabled(enabled);
        }
    }
}

uint64_t NRUIWindow::styleMask() const {
    return m_styleMask | (inFullScreen() ? uint64_t(FullScreen) : 0);
}

void NRUIWindow::setStyleMask(uint64_t styleMask) {
    m_styleMask = styleMask & ~uint64_t(FullScreen);
    updateResizeMargins();
}

void NRUIWindow::updateResizeMargins() {
    // The edges can be dragged only while the window floats freely; m_unzoomedGeometry holds a
    // value while zoom() has filled the screen without a window manager.
    m_resizeMargins.setActive((m_styleMask & Resizable) && !inFullScreen() && !isMaximized() &&
                              !m_unzoomedGeometry);
}

// Full screen ----------------------------------------------------------------------------------

void NRUIWindow::windowWillEnterFullScreen() {
    if (!m_hideTitleBarInFullScreen) return;
    // Written directly rather than through setTitleBarHeight, which would overwrite the cached
    // height that leaving full screen restores.
    m_titleBarHeight = 0;
    _layoutTrafficLightsAndContent();
    redrawTitleBar();
    if (m_titleBarView) m_titleBarView->hide();
}

void NRUIWindow::windowWillExitFullScreen() {
    if (!m_hideTitleBarInFullScreen) return;
    // Brings back the last height given to setTitleBarHeight: 22 if nobody changed it after the
    // setup.
    m_titleBarHeight = _cachedTitleBarHeight;
    _layoutTrafficLightsAndContent();
    redrawTitleBar();
    if (m_titleBarView) m_titleBarView->show();
}

void NRUIWindow::windowDidExitFullScreen() {
    // Runs whether or not the title bar was hidden, unlike the step before leaving, which returns
    // early when it stayed visible.
    _layoutTrafficLightsAndContent();
    _setupTrafficLightsTrackingArea();
}

// Properties ------------------------------------------------------------------------------------

void NRUIWindow::setTitle(const QString& title) {
    m_title = title;
    // The window manager never draws it (the window is frameless); task bars still show it.
    setWindowTitle(title);
    _layoutTrafficLightsAndContent();
    redrawTitleBar();
}

void NRUIWindow::setTitleBarHeight(double height) {
    if (height == m_titleBarHeight) return;
    // The cache follows each height set here, so that a trip through full screen ends at this
    // value.
    m_titleBarHeight = _cachedTitleBarHeight = height;
    _layoutTrafficLightsAndContent();
    redrawTitleBar();
}

void NRUIWindow::setShowsBaselineSeparator(bool shows) {
    if (shows == m_showsBaselineSeparator) return;
    m_showsBaselineSeparator = shows;
    redrawTitleBar();
}

void NRUIWindow::setTrafficLightButtonsLeftMargin(double margin) {
    if (margin == m_trafficLightButtonsLeftMargin) return;
    m_trafficLightButtonsLeftMargin = margin;
    _layoutTrafficLightsAndContent();
    redrawTitleBar();
    _setupTrafficLightsTrackingArea();
}

void NRUIWindow::setFullScreenButtonRightMargin(double margin) {
    if (margin == m_fullScreenButtonRightMargin) return;
    // Set before the layout below: with the flag still false, the layout would measure the button
    // and replace the margin just given.
    _setFullScreenButtonRightMargin = true;
    m_fullScreenButtonRightMargin = margin;
    _layoutTrafficLightsAndContent();
    redrawTitleBar();
}

void NRUIWindow::setShowsTitle(bool shows) {
    if (shows == m_showsTitle) return;
    m_showsTitle = shows;
    redrawTitleBar();
}

void NRUIWindow::setVerticallyCenterTitle(bool center) {
    if (center == m_verticallyCenterTitle) return;
    m_verticallyCenterTitle = center;
    redrawTitleBar();
}

void NRUIWindow::setCenterFullScreenButton(bool center) {
    if (center == m_centerFullScreenButton) return;
    m_centerFullScreenButton = center;
    _layoutTrafficLightsAndContent();
}

void NRUIWindow::setCenterTrafficLightButtons(bool center) {
    if (center == m_centerTrafficLightButtons) return;
    m_centerTrafficLightButtons = center;
    _layoutTrafficLightsAndContent();
    _setupTrafficLightsTrackingArea();
}

void NRUIWindow::setVerticalTrafficLightButtons(bool vertical) {
    if (vertical == m_verticalTrafficLightButtons) return;
    m_verticalTrafficLightButtons = vertical;
    _layoutTrafficLightsAndContent();
    _setupTrafficLightsTrackingArea();
}

void NRUIWindow::setTrafficLightSeparation(double separation) {
    if (separation == m_trafficLightSeparation) return;
    m_trafficLightSeparation = separation;
    _layoutTrafficLightsAndContent();
    _setupTrafficLightsTrackingArea();
}

// Replaces both title colours and the background with the theme's, so a window with colours of its
// own has to set them after this call.
void NRUIWindow::setBrightness(int64_t level) {
    m_brightness = level;
    m_titleTextColor = NRUIColor::uiWindowActiveTitleFontColorWithLevel(level);
    m_inactiveTitleTextColor = NRUIColor::uiWindowInactiveTitleFontColorWithLevel(level);
    setBackgroundColor(NRUIColor::uiBackgroundColorWithLevel(level));
    // Rendered with the window's current width, title bar height, separator setting and pixel
    // ratio.
    m_titleBarImageThreepart = createTitlebarImageThreePartForWindow();
}

void NRUIWindow::setBackgroundColor(const uip::Color& color) {
    m_backgroundColor = color;
    update();
}

void NRUIWindow::setMinSize(const QSize& size) {
    setMinimumSize(size);
    // The minimum size enters the layout through NRUIWindowLayoutSize, so a new one can move
    // things even when the window keeps its size.
    _layoutTrafficLightsAndContent();
}

void NRUIWindow::setMaxSize(const QSize& size) {
    setMaximumSize(size);
    _layoutTrafficLightsAndContent();
}

void NRUIWindow::setDocumentEdited(bool edited) {
    setWindowModified(edited);
    if (NRUIWindowUsesCustonTrafficLights) {
        // The replacement takes over the old button's enabled state, so a window that may not be
        // closed does not gain a working button by being edited. Without an old button the new one
        // is enabled.
        const bool enabled = !m_closeButton || m_closeButton->isEnabled();
        NRUIWindowButton* close = makeButtonWithName(edited ? "close-unsaved" : "close");
        close->setEnabled(enabled);
        setCloseButton(close);
    }
    // Also moves the new close button into place, since installButton leaves it at the origin.
    _layoutTrafficLightsAndContent();
}

// Views and buttons ---------------------------------------------------------------------------------

void NRUIWindow::setContentView(QWidget* view) {
    // Null is ignored, so a window that has a content view keeps one; passing the current view
    // again must not reach discard, which would delete it.
    if (!view || view == m_contentView) return;
    discard(m_contentView);
    m_contentView = view;
    view->setParent(this);
    // The content view fills the window below the title bar.
    uip::setWidgetFrame(
        *view, NRUIContentViewFrame(size(), NRUIWindowLayoutSize(size(), minimumSize()), m_titleBarHeight));
    // setParent hides a widget, so the view has to be shown again.
    view->show();
    m_resizeMargins.place();
}

void NRUIWindow::setTitleBarView(QWidget* view) {
    if (!view || view == m_titleBarView) return;
    discard(m_titleBarView);
    m_titleBarView = view;
    // The container must exist by now. It becomes the view's parent and so its owner.
    view->setParent(m_titleBarContainer);
    uip::setWidgetFrame(*view, m_titleBarContainer->bounds());
    // The view follows the container's size from here on, so a layout only has to place the
    // container.
    uip::setWidgetAutoresizingMask(*view, uip::ViewWidthSizable | uip::ViewHeightSizable);
    view->show();
}

void NRUIWindow::_createTitlebarView() {
    m_titleBarContainer = uip::View::create<QVTitlebarContainer>(*this);
    // Below everything else of the window, so the buttons stay above it.
    m_titleBarContainer->lower();
    m_titleBarContainer->show();
    // Made last, because setTitleBarView puts the view into the container.
    setTitleBarView(uip::View::create<NRUITitlebarView>());
}

// Shared by the four button setters. The previous button is discarded, and the new one belongs to
// the window and sends it the given action, whatever target it had before. Null leaves the slot
// empty.
void NRUIWindow::installButton(QPointer<NRUIWindowButton>& slot, NRUIWindowButton* button,
                               const char* action) {
    if (button == slot) return;
    discard(slot);
    slot = button;
    if (!button) return;
    button->setTarget(this);
    button->setAction(action);
    // There is no platform button to take the place of: the origin until the next layout.
    button->setParent(this);
    // Keeps the button's size, which the layout reads back through frameOf to place it.
    button->setFrame({QPointF(0, 0), button->frame().size()});
    button->show();
    button->raise();
}

void NRUIWindow::setCloseButton(NRUIWindowButton* button) {
    installButton(m_closeButton, button, "performClose:");
}
void NRUIWindow::setMinimizeButton(NRUIWindowButton* button) {
    installButton(m_minimizeButton, button, "performMiniaturize:");
}
void NRUIWindow::setZoomButton(NRUIWindowButton* button) {
    installButton(m_zoomButton, button, "performZoom:");
}
void NRUIWindow::setFullScreenButton(NRUIWindowButton* button) {
    installButton(m_fullScreenButton, button, "toggleFullScreen:");
}

// The button belongs to no slot yet; the caller passes it to one of the setters, which gives it
// its parent and action.
NRUIWindowButton* NRUIWindow::makeButtonWithName(const QString& name) {
    NRUIWindowButton* button = NRUIWindowButton::windowButtonWithSize({14, 16}, QString());
    const TrafficLightImageNames images = imagesOfTrafficLight(name);
    button->setActiveImage(uip::Image::named(images.active));
    button->setInactiveImage(uip::Image::named(images.inactive));
    button->setRolloverImage(uip::Image::named(images.rollover));
    button->setActiveNotKeyWindowImage(uip::Image::named(images.notKeyWindow));
    button->setPressedImage(uip::Image::named(images.pressed));
    return button;
}

// Lists 3 x 5 = 15 names. The two images common to all lights appear three times each, and the
// unsaved form of the close light is not among them.
QStringList NRUIWindow::trafficLightImageNames() {
    QStringList names;
    for (const char* light : {"close", "zoom", "minimise"}) {
        const TrafficLightImageNames images = imagesOfTrafficLight(QString::fromLatin1(light));
        names << images.active << images.inactive << images.rollover << images.notKeyWindow << images.pressed;
    }
    return names;
}

NRUIThreePartImage NRUIWindow::createTitlebarImageThreePartForWindow() const {
    return NRUICreateTitlebarImageThreePart(width(), m_titleBarHeight, m_brightness, m_showsBaselineSeparator,
                                            devicePixelRatioF());
}

// Layout ---------------------------------------------------------------------------------------------

void NRUIWindow::_recalculateFrameForTitleBarContainer() {
    // The bar's width comes from the layout size, which takes the minimum size into account, while
    // its height position is worked out from the window's actual height.
    const QSizeF layout = NRUIWindowLayoutSize(size(), minimumSize());
    m_titleBarContainer->setFrame(
        NRUITitlebarContainerFrame(QSizeF(layout.width(), height()), m_titleBarHeight));
}

// The order matters: the container is placed first because the button frames are computed from it,
// then the content view, and last the resize margins. Safe to repeat, as each pass starts from the
// current members and button sizes.
void NRUIWindow::_layoutTrafficLightsAndContent() {
    if (!m_titleBarContainer) return;
    _recalculateFrameForTitleBarContainer();
    const QRectF container = m_titleBarContainer->frame();

    const NRUITrafficLightOptions options{m_centerTrafficLightButtons, m_verticalTrafficLightButtons,
                                          m_trafficLightButtonsLeftMargin, m_trafficLightButtonsTopMargin,
                                          m_trafficLightSeparation};
    const NRUITrafficLightFrames frames = NRUILayoutTrafficLights(
        container, {frameOf(m_closeButton), frameOf(m_minimizeButton), frameOf(m_zoomButton)}, options);
    if (m_closeButton) m_closeButton->setFrame(frames.close);
    if (m_minimizeButton) m_minimizeButton->setFrame(frames.minimize);
    if (m_zoomButton) m_zoomButton->setFrame(frames.zoom);

    if (m_fullScreenButton) {
        // Read before the margin is measured, because that setter runs a complete layout of its
        // own, which may already move the button.
        const QRectF button = m_fullScreenButton->frame();
        // The first layout measures the margin the button was given.
        if (!_setFullScreenButtonRightMargin)
            setFullScreenButtonRightMargin(container.width() - button.right());
        m_fullScreenButton->setFrame(
            NRUIFullScreenButtonFrame(container, button, m_fullScreenButtonRightMargin,
                                      m_fullScreenButtonTopMargin, m_centerFullScreenButton));
    }
    _repositionContentView();
    updateResizeMargins();
}

void NRUIWindow::_repositionContentView() {
    if (!m_contentView) return;
    const QRectF wanted =
        NRUIContentViewFrame(size(), NRUIWindowLayoutSize(size(), minimumSize()), m_titleBarHeight);
    // Layouts also run for moves and title changes, so an unchanged frame skips the needless
    // repaint.
    if (wanted == uip::widgetFrame(*m_contentView)) return;
    uip::setWidgetFrame(*m_contentView, wanted);
    m_contentView->update();
}

void NRUIWindow::_setupTrafficLightsTrackingArea() {
    // A live resize that starts and ends at once: the buttons drop any hover left from before.
    for (NRUIWindowButton* button :
         {m_closeButton.data(), m_minimizeButton.data(), m_zoomButton.data(), m_fullScreenButton.data()}) {
        if (!button) continue;
        button->setInLiveResize(true);
        button->setInLiveResize(false);
    }
}

void NRUIWindow::redrawTitleBar() {
    // The title bar view may be any QWidget: the toolkit's own views are asked through
    // setNeedsDisplay, others through Qt's update.
    if (auto* view = dynamic_cast<uip::View*>(m_titleBarView.data())) return view->setNeedsDisplay();
    if (m_titleBarView) m_titleBarView->update();
}

// Sheets ---------------------------------------------------------------------------------------------

QPoint NRUIWindow::sheetOrigin(QWidget& sheet) {
    // The platform would hang the sheet from the bottom of its own title bar.
    const QRectF proposed(0, height() - kPlatformTitlebarHeight, width(), 0);
    // The delegate may move the proposed rectangle; its answer alone decides the position.
    const QRectF placed = m_delegateProxy.windowWillPositionSheetUsingRect(*this, sheet, proposed);
    const double x = placed.x() + (placed.width() - sheet.width()) / 2;
    // Turns the Y-up rectangle into Qt's Y-down point. In a window 800 by 500, a full-width answer
    // at y 478 puts a sheet 300 wide at x = (800 - 300) / 2 = 250 and y = 500 - 478 = 22.
    return QPoint(int(std::lround(x)), int(std::lround(height() - placed.y())));
}

void NRUIWindow::beginSheet(QDialog& sheet) {
    // The sheet becomes the window's child and is destroyed with it, unless it is deleted or given
    // another parent before.
    sheet.setParent(this, sheet.windowFlags() | Qt::Dialog);
    sheet.setWindowModality(Qt::WindowModal);
    // Must come before sheetOrigin, which centres the sheet by its width.
    sheet.adjustSize();
    QPoint origin = mapToGlobal(sheetOrigin(sheet));
    // A window manager gives the sheet a title bar of its own: hung from the window's title bar,
    // it would cover the menu bar.
    if (uip::windowManagerRuns()) origin.setY(std::max(origin.y(), uip::contentTop(*this)));
    sheet.move(origin);
    connect(&sheet, &QDialog::finished, this, [this] { _layoutTrafficLightsAndContent(); });
    // Returns at once; the sheet's result arrives through its finished signal.
    sheet.open();
}

// Zoom and shape ---------------------------------------------------------------------------------------

void NRUIWindow::zoom() {
    if (uip::windowManagerRuns()) return isMaximized() ? showNormal() : showMaximized();
    // No one answers a maximise request: the window takes the screen's free area itself, and back.
    if (m_unzoomedGeometry) {
        // The resize this causes still finds the saved geometry set and so keeps the square shape,
        // until the calls at the end correct it.
        setGeometry(*m_unzoomedGeometry);
        m_unzoomedGeometry.reset();
    } else {
        // Saved before the resize, because a held value is also what marks the window as zoomed to
        // updateResizeMargins and windowShape.
        m_unzoomedGeometry = geometry();
        setGeometry(screen()->availableGeometry());
    }
    // Both read m_unzoomedGeometry, so they come after it has its final value.
    updateResizeMargins();
    updateShape();
}

QPainterPath NRUIWindow::windowShape() const {
    QPainterPath shape;
    // A window that fills the screen has square corners, so nothing shows through at the screen's
    // edges.
    if (isMaximized() || inFullScreen() || m_unzoomedGeometry) {
        shape.addRect(rect());
    } else {
        shape.addRoundedRect(rect(), kWindowCornerRadius, kWindowCornerRadius);
    }
    return shape;
}

void NRUIWindow::updateShape() {
    // With a translucent background the corners stay clear because paintEvent leaves them
    // unpainted, so a repaint is enough.
    if (testAttribute(Qt::WA_TranslucentBackground)) return update();
    // A mask is made of whole pixels, hence the conversion to an integer polygon.
    setMask(QRegion(windowShape().toFillPolygon().toPolygon()));
}

// Qt plumbing ------------------------------------------------------------------------------------------

void NRUIWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fills just the shape; outside it nothing is drawn.
    painter.fillPath(windowShape(), m_backgroundColor.toQColor());
}

void NRUIWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutTrafficLightsAndContent();
    // The shape is built from the window's rectangle, so each new size needs a new mask or
    // repaint.
    updateShape();
}

void NRUIWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    _layoutTrafficLightsAndContent();
}

bool NRUIWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // Qt sends this event after the state has changed, so isMaximized and inFullScreen are
        // asked about the new state; the event still goes on to QWidget.
        updateResizeMargins();
        updateShape();
    }
    return QWidget::event(event);
}
