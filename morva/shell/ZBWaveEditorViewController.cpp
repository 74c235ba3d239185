/*
 * Hosts an overview strip and the waveform below it, each with its own controller, and drives both
 * from one refresh timer. configureWithNewDocument() creates the two controllers, configures them
 * and starts the timer; locking, colour schemes and teardown are then handed on to both. Each tick
 * tells the timer whether anything can still change, and wakeUpdateTimer() sets it going again
 * when something new comes up. The controllers do not exist before configuring, hence the null
 * checks in the calls handed on.
 */
#include "morva/shell/ZBWaveEditorViewController.h"

#include "morva/panels/MorvaDefaultsKeys.h"
#include "morva/project/MorvaProject.h"
#include "morva/shell/Alerts.h"
#include "morva/shell/ZBAnchorView.h"
#include "morva/shell/ZBWaveEditorWindowLayout.h"
#include "morva/waveform/ZBMiniMapController.h"
#include "morva/waveform/ZBMiniMapView.h"
#include "morva/waveform/ZBWaveEditorSidebarView.h"
#include "morva/waveform/ZBWaveView.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "morva/waveform/ZBWaveViewLayout.h"
#include "platform/ui/Autoresizing.h"
#include "platform/ui/Filter.h"

#include <cmath>

std::shared_ptr<ZBWaveEditorViewController>
ZBWaveEditorViewController::create(std::shared_ptr<MorvaProject> project,
                                   foundation::UserDefaults& defaults) {
    std::shared_ptr<ZBWaveEditorViewController> host(
        new ZBWaveEditorViewController(std::move(project), defaults));
    // The listener is registered here because the constructor has no shared pointer to its own
    // object yet.
    host->m_project->registerListener(host);
    return host;
}

ZBWaveEditorViewController::ZBWaveEditorViewController(std::shared_ptr<MorvaProject> project,
                                                       foundation::UserDefaults& defaults)
    : m_project(std::move(project)), m_defaults(defaults) {
    const double width = ZBWaveEditorWindowLayout::kContentWidth, height = 400;
    m_view = uip::View::create<ZBAnchorView>(QRectF(0, 0, width, height));
    // The overview strip along the top, the waveform below it; both follow the window's size.
    m_miniMapAnchor = uip::View::create<ZBAnchorView>(
        QRectF(0, height - kMiniMapHeight, width, kMiniMapHeight), m_view.data());
    m_miniMapAnchor->setAutoresizingMask(uip::ViewWidthSizable | uip::ViewMinYMargin);
    m_waveViewAnchor =
        uip::View::create<ZBAnchorView>(QRectF(0, 0, width, height - kMiniMapHeight), m_view.data());
    m_waveViewAnchor->setAutoresizingMask(uip::ViewWidthSizable | uip::ViewHeightSizable);
}

ZBWaveEditorViewController::~ZBWaveEditorViewController() {
    // Ends the watch on the defaults before the rest is taken down, so no change of the setting
    // arrives in between.
    m_refreshIntervalObserver.reset();
    // Once placed, the view is its parent's to delete; only an unplaced one is deleted here.
    if (m_view && !m_view->parent()) delete m_view.data();
}

QWidget* ZBWaveEditorViewController::view() const {
    return m_view;
}

// --- Set-up -------------------------------------------------------------------------------------------

void ZBWaveEditorViewController::configureWithNewDocument() {
    m_refreshIntervalObserver =
        m_defaults.observeKey(MorvaDefaultsKeys::kWaveViewRefreshInterval, [weak = weak_from_this()] {
            // The timer takes its interval when it is made, so a changed setting means a new
            // timer. The weak pointer keeps the observer from prolonging this controller's life.
            if (auto self = weak.lock()) self->createUpdateTimer();
        });
    // Both controllers are created before either is configured, and the timer comes last, so the
    // first tick finds both ready.
    spawnMiniMapController();
    spawnWaveViewController();
    m_waveViewController->configureWithNewDocument();
    m_miniMapController->configureWithNewDocument();
    createUpdateTimer();
}

void ZBWaveEditorViewController::spawnMiniMapController() {
    m_miniMapController = ZBMiniMapController::create(m_project, m_defaults);
    const QRectF bounds(0, 0, m_miniMapAnchor->width(), m_miniMapAnchor->height());
    // The side panel sits above the waveform's level scale.
    const double stripWidth = bounds.width() - ZBWaveViewLayout::kScalaWidth;
    auto* strip =
        uip::View::create<ZBMiniMapView>(QRectF(0, 0, stripWidth, bounds.height()), m_miniMapAnchor.data());
    strip->setAutoresizingMask(uip::ViewWidthSizable | uip::ViewHeightSizable);
    auto* sidebar = uip::View::create<ZBWaveEditorSidebarView>(
        QRectF(stripWidth, 0, ZBWaveViewLayout::kScalaWidth, bounds.height()), m_miniMapAnchor.data());
    // The sidebar keeps its width and the right edge; the strip beside it takes up all change in
    // width.
    sidebar->setAutoresizingMask(uip::ViewMinXMargin | uip::ViewHeightSizable);
    strip->show();
    sidebar->show();
    m_miniMapController->setMiniMapView(strip);
    m_miniMapController->setSidebarView(sidebar);
}

void ZBWaveEditorViewController::spawnWaveViewController() {
    m_waveViewController = ZBWaveViewController::create(m_project);
    m_waveViewController->setUserDefaults(m_defaults);
    // This controller holds the wave view controller, so a strong pointer in the callback would
    // close a ring of ownership and neither would ever be freed.
    m_waveViewController->setTickWaker([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->wakeUpdateTimer();
    });
    m_waveViewController->setErrorReporter([](const pxo::Error& error) { alerts::presentError(error); });
    auto* waveView =
        uip::View::create<ZBWaveView>(QRectF(0, 0, m_waveViewAnchor->width(), m_waveViewAnchor->height()));
    m_waveViewController->setWaveView(waveView);
    ZBWaveEditorWindowLayout::addViewToAnchorView(waveView, m_waveViewAnchor);
    // Right after this controller in the chain, so the menu bar's waveform commands reach it.
    m_waveViewController->setNextResponder(dynamic_cast<QObject*>(nextResponder()));
    // Has to follow the line above, which reads the old next responder that this call replaces.
    // The other way round, the wave view controller would become its own next responder.
    setNextResponder(m_waveViewController.get());
}

// --- Timer --------------------------------------------------------------------------------------------

std::chrono::milliseconds ZBWaveEditorViewController::updateIntervalForRate(float ticksPerSecond) {
    // Zero would make an endless interval and a negative one a negative interval.
    const float rate = ticksPerSecond >= 1.0f ? ticksPerSecond : 1.0f;
    // A rate of 24 gives 1000 / 24 = 41.67, rounded to 42 ms. Rates of 0.5, 0 or below count as 1
    // and give 1000 ms; a NaN fails the comparison and ends there too.
    return std::chrono::milliseconds(std::lround(1000.0f / rate));
}

void ZBWaveEditorViewController::createUpdateTimer() {
    destroyUpdateTimer();
    // The value stored under this key is used as ticks per second, not as a length of time. The
    // callback may hold a bare this, since the timer is a member and ends with the controller.
    m_updateTimer = std::make_unique<uip::RefreshTimer>(
        updateIntervalForRate(m_defaults.floatForKey(MorvaDefaultsKeys::kWaveViewRefreshInterval)), [this] {
            // Ticks first and asks afterwards, so that whatever the tick itself set off or
            // finished is counted in the answer.
            tick();
            return somethingCanChange();
        });
    // The cursor and the overview's box animate between ticks.
    m_updateTimer->setFollowsAnimations(true);
    m_updateTimer->wake();
}

void ZBWaveEditorViewController::destroyUpdateTimer() {
    m_updateTimer.reset();
}

void ZBWaveEditorViewController::wakeUpdateTimer() {
    // There is no timer before configuring and after destroyEverything(); a wake-up then does
    // nothing.
    if (m_updateTimer) m_updateTimer->wake();
}

void ZBWaveEditorViewController::tick() {
    if (m_waveViewController) m_waveViewController->tick();
    if (m_miniMapController) m_miniMapController->tick();
}

bool ZBWaveEditorViewController::somethingCanChange() const {
    // While locked or while the transport runs the answer is yes without asking the waveform. Any
    // new source of change must either be counted in this method or call wakeUpdateTimer(), or it
    // may not be shown once the timer rests.
    if (m_locked || m_project->transportState() != vesk::TransportState::Idle) return true;
    const auto* wave = m_waveViewController.get();
    return wave && (wave->isRefreshRequested() || wave->isGeneratingAny() || wave->isTrackingGesture());
}

// --- Fan-out ------------------------------------------------------------------------------------------

void ZBWaveEditorViewController::destroyEverything() {
    // The observer goes first because its callback would create a new timer, and the timer goes
    // before the controllers so that no tick reaches one already torn down.
    m_refreshIntervalObserver.reset();
    destroyUpdateTimer();
    if (m_waveViewController) m_waveViewController->destroyEverything();
    if (m_miniMapController) m_miniMapController->destroyEverything();
}

void ZBWaveEditorViewController::lockUserInterface() {
    // Set before the wake-up, so that somethingCanChange() keeps answering yes for as long as the
    // lock lasts.
    m_locked = true;
    wakeUpdateTimer();
    if (m_waveViewController) m_waveViewController->lockUserInterface();
    if (m_miniMapController) m_miniMapController->lockUserInterface();
    // The widget takes ownership of the effect, so no pointer to it is kept here.
    if (m_view) m_view->setGraphicsEffect(new uip::DesaturationEffect);
}

void ZBWaveEditorViewController::unlockUserInterface() {
    m_locked = false;
    // Woken after the flag has fallen, so the next tick judges without the lock whether to go on.
    wakeUpdateTimer();
    if (m_waveViewController) m_waveViewController->unlockUserInterface();
    if (m_miniMapController) m_miniMapController->unlockUserInterface();
    // The widget deletes the effect it held.
    if (m_view) m_view->setGraphicsEffect(nullptr);
}

void ZBWaveEditorViewController::switchColorScheme(const std::string& schemeName) {
    if (m_waveViewController) m_waveViewController->switchColorScheme(schemeName);
    if (m_miniMapController) m_miniMapController->switchColorScheme(schemeName);
}

// --- Preview markers ----------------------------------------------------------------------------------

void ZBWaveEditorViewController::addFakeMarkersForRanges(const std::vector<vesk::Range>& ranges) {
    // Preview markers go to the waveform only; the overview strip is not told of them. Before
    // configuring, the ranges are dropped and not kept for later.
    if (m_waveViewController) m_waveViewController->addFakeMarkersForRanges(ranges);
}

void ZBWaveEditorViewController::clearFakeMarkers() {
    if (m_waveViewController) m_waveViewController->clearFakeMarkers();
}
