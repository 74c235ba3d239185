/*
 * Takes in the controller's data, runs the refresh and picks what each layer paints. Setters store
 * their data and either mark a layer or leave the redraw to the next markDirty. markDirty numbers
 * a request and, unless the pyramid will do, has a worker run loadDataWithBounds. The result waits
 * in m_data until finishRefresh marks the wave layer on the main thread and a paint in
 * drawLayerInContext swaps it in. The request numbers settle which load may store its result and
 * whether a refresh is still pending.
 */
#include "morva/waveform/ZBWaveView.h"

#include "duvaver2/NRUIKit/NRUIGeometry.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cmath>
#include <shared_mutex>

// A load holds the gate shared while it uses the view; the view's destructor takes it exclusively
// and clears the pointer, so a load never outlives the view it works for.
struct ZBWaveViewLoadGate {
    explicit ZBWaveViewLoadGate(ZBWaveView* owner) : view(owner) {}
    std::shared_mutex mutex;
    ZBWaveView* view;
};

namespace {

// The most time stamps of the grid.
constexpr double kGridPointCount = 15.0;

std::shared_ptr<uip::Layer> makeLayer(const QRectF& frame) {
    auto layer = std::make_shared<uip::Layer>();
    layer->setFrame(frame);
    return layer;
}

} // namespace

ZBWaveView::ZBWaveView(const QRectF& frame, QWidget* parent)
    : NRUIView(frame, parent), m_loadGate(std::make_shared<ZBWaveViewLoadGate>(this)) {
    // The scheme has to be set before the layers are made, because the background and cursor
    // layers take their colours from it below.
    configureColorScheme(
        QString::fromStdString(foundation::UserDefaults::standard().stringForKey("ColorSchemeName")));

    const QRectF area(0, 0, frame.width(), frame.height());
    m_rootLayer = makeLayer(area);
    m_backgroundLayer = makeLayer(area);
    m_backgroundLayer->setBackgroundColor(m_backgroundColor);
    m_gridLayer = makeLayer(area);
    m_waveLayer = makeLayer(area);
    m_cursorLayer = makeLayer(QRectF(0, 0, 1, frame.height()));
    m_cursorLayer->setBackgroundColor(m_cursorColor);
    m_scalaLayer = std::make_shared<uip::Layer>();
    placeScalaLayer();
    // These three get their content from drawLayerInContext. The background and cursor layers have
    // no delegate, as a plain colour is all they show.
    for (const auto& content : {m_gridLayer, m_waveLayer, m_scalaLayer})
        content->setDelegate(this);
    for (const auto& sublayer : {m_backgroundLayer, m_gridLayer, m_waveLayer, m_cursorLayer, m_scalaLayer})
        m_rootLayer->addSublayer(sublayer);
    layer().addSublayer(m_rootLayer);
}

void ZBWaveView::setup() {
    NRUIView::setup();
    initTrackingArea();
}

ZBWaveView::~ZBWaveView() {
    // Waits for the loads that hold the gate now. Blocks still queued share ownership of the gate,
    // so it outlives the view and they find a null pointer in it.
    std::unique_lock gate(m_loadGate->mutex);
    m_loadGate->view = nullptr;
}

void ZBWaveView::
    setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
        ZBSharedPeakPyramid mipmaps, Int64 cursorPosition, Int64 documentLength,
        std::vector<vesk::Selection> selections, std::vector<vesk::Marker> markers,
        std::vector<Int64> selectedMarkerIDs, const vesk::AudioFormat& audioFormat, bool ignoreMetadata) {
    {
        std::lock_guard pyramid(m_mipMaplock);
        // A null pyramid is replaced by an empty one, because drawLayerInContext dereferences
        // m_mipmaps without a check.
        m_mipmaps = mipmaps ? std::move(mipmaps) : std::make_shared<const ZBPeakPyramid>();
        if (!ignoreMetadata) {
            std::lock_guard markerLock(m_markersLock);
            std::lock_guard selectionLock(m_selectionsLock);
            // Peaks may arrive in the middle of a drag, which would otherwise end without its result.
            if (!dragOwnsSelections()) m_selections = std::move(selections);
            m_documentLength = documentLength;
            m_cursorPosition = cursorPosition;
            m_audioFormat = audioFormat;
            m_selectedMarkerIDs = std::move(selectedMarkerIDs);
            if (!dragOwnsMarkers()) m_markers = std::move(markers);
        }
        markAllContentLayers();
    }
    updateCursorLayerAnimate(false);
}

void ZBWaveView::setRepresentedRange(const vesk::Range& range) {
    if (range.begin() == m_representedRange.begin() && range.length() == m_representedRange.length()) return;
    m_timestampsDirty = true;
    {
        // Only the write needs the lock: the range changes on the main thread alone, so the
        // comparison above can read it freely, while a load on a worker may be copying it at this
        // moment.
        std::lock_guard pyramid(m_mipMaplock);
        m_representedRange = range;
    }
    updateCursorLayerAnimate(false);
}

ZBSharedPeakPyramid ZBWaveView::mipmaps() const {
    std::lock_guard lock(m_mipMaplock);
    // The caller gets a share of the pyramid, so it stays valid for them even after the view is
    // given another one.
    return m_mipmaps;
}

vesk::Range ZBWaveView::representedRange() const {
    return m_representedRange;
}

void ZBWaveView::setDocumentLength(Int64 length) {
    if (length == m_documentLength) return;
    std::lock_guard pyramid(m_mipMaplock);
    m_documentLength = length;
}

void ZBWaveView::setCursorPositionAnimated(Int64 position, bool animated) {
    // A repeated position ends here, so asking for animation at the current position has no
    // effect.
    if (position == m_cursorPosition) return;
    m_cursorPosition = position;
    updateCursorLayerAnimate(animated);
}

void ZBWaveView::setSelections(std::vector<vesk::Selection> selections) {
    {
        std::lock_guard selectionLock(m_selectionsLock);
        m_selections = std::move(selections);
    }
    m_waveLayer->setNeedsDisplay();
}

std::vector<vesk::Selection> ZBWaveView::selections() const {
    std::lock_guard selectionLock(m_selectionsLock);
    return m_selections;
}

void ZBWaveView::setMarkers(std::vector<vesk::Marker> markers) {
    std::lock_guard markerLock(m_markersLock);
    m_markers = std::move(markers);
}

void ZBWaveView::setDocumentLengthAndMarkers(Int64 length, std::vector<vesk::Marker> markers) {
    std::lock_guard pyramid(m_mipMaplock);
    std::lock_guard markerLock(m_markersLock);
    m_documentLength = length;
    if (!dragOwnsMarkers()) m_markers = std::move(markers);
}

std::vector<vesk::Marker> ZBWaveView::markers() const {
    std::lock_guard markerLock(m_markersLock);
    return m_markers;
}

void ZBWaveView::setSelectedMarkerIDs(std::vector<Int64> ids) {
    {
        std::lock_guard markerLock(m_markersLock);
        m_selectedMarkerIDs = std::move(ids);
    }
    m_waveLayer->setNeedsDisplay();
}

void ZBWaveView::switchMode(ZBWaveDisplayMode mode) {
    m_mode.store(mode, std::memory_order_relaxed);
    m_cursorLayer->setHidden(mode == ZBWaveDisplayMode::RecordingHidden);
    // RecordingHidden leaves the grid blank, so a change of mode must redraw the grid as well;
    // finishRefresh does so when it finds this flag set. The mode is stored before markDirty
    // because loadModeFor reads it there.
    m_timestampsDirty = true;
    markDirty();
}

void ZBWaveView::setDelegate(std::weak_ptr<ZBWaveViewDelegate> delegate) {
    // Loads read the delegate on workers, under the same lock.
    std::lock_guard pyramid(m_mipMaplock);
    m_delegate = std::move(delegate);
}

void ZBWaveView::markDirty() {
    const QRectF viewBounds = bounds();
    // The first request is number 1 while m_storedLoadRequest starts at 0, so the first load
    // passes the check in loadDataWithBounds.
    const uint64_t request = ++m_lastLoadRequest;
    m_refreshedRange = m_representedRange;
    if (loadModeFor(m_representedRange, viewBounds.width(), m_audioFormat.sampleRate) ==
        ZBWaveRenderingMode::PeakLevels) {
        // The pyramid is drawn as it is: nothing to load, so no worker's round trip. A load still
        // running for an earlier range stores nothing after this request.
        {
            std::lock_guard dataLock(m_dataLock);
            // For example, if load 4 is still running when refresh 5 needs only the pyramid, this
            // becomes 5, and load 4 later gives up because 4 is not above it.
            m_storedLoadRequest = std::max(m_storedLoadRequest, request);
        }
        // The end of the refresh goes through the main queue here too, so it runs after markDirty
        // has returned, as it does with a load, and the request is counted as finished exactly
        // once.
        dispatch::mainQueue()->async([gate = m_loadGate] {
            if (gate->view) gate->view->finishRefresh();
        });
        return;
    }
    // The bounds are read on the main thread and handed over as a copy, so the worker need not ask
    // the widget for them.
    dispatch::globalQueue(dispatch::Priority::High)->async([gate = m_loadGate, viewBounds, request] {
        {
            // The hold is shared, so several loads can run at the same time. It lasts through the
            // delegate's answer, and the destructor waits that long as well.
            std::shared_lock alive(gate->mutex);
            if (!gate->view) return;
            gate->view->loadDataWithBounds(viewBounds, request);
        }
        // The data is stored before the layers are marked; only the main thread clears the gate.
        dispatch::mainQueue()->async([gate] {
            if (gate->view) gate->view->finishRefresh();
        });
    });
}

void ZBWaveView::finishRefresh() {
    // Both paths of markDirty queue one call of this method, so the count catches up with
    // m_lastLoadRequest once no refresh is outstanding; hasPendingRefresh relies on that.
    ++m_finishedRefreshes;
    m_waveLayer->setNeedsDisplay();
    if (m_timestampsDirty) {
        m_timestampsDirty = false;
        m_gridLayer->setNeedsDisplay();
    }
    updateCursorLayerAnimate(false);
}

// drawLayerInContext makes the same exchange of pyramid for averages while recording live. The two
// must agree, or the paint would expect data that no load has fetched.
ZBWaveRenderingMode ZBWaveView::loadModeFor(const vesk::Range& range, double width, double sampleRate) const {
    const ZBWaveRenderingMode rendering = ZBWaveRenderingModeFor(range.length(), width, sampleRate);
    // A growing recording never draws from the pyramid.
    if (rendering == ZBWaveRenderingMode::PeakLevels && mode() == ZBWaveDisplayMode::RecordingLive)
        return ZBWaveRenderingMode::Averages;
    return rendering;
}

void ZBWaveView::loadDataWithBounds(const QRectF& viewBounds, uint64_t request) {
    vesk::Range range;
    double sampleRate = 0;
    std::shared_ptr<ZBWaveViewDelegate> answerer;
    {
        // The inputs are copied under the lock and the delegate is asked after its release, since
        // its answer may take long and it may call back into the view. The strong pointer keeps
        // the delegate alive until the answer is in.
        std::lock_guard pyramid(m_mipMaplock);
        range = m_representedRange;
        sampleRate = m_audioFormat.sampleRate;
        answerer = m_delegate.lock();
    }
    // The mode is worked out again from the range as it is now, which may differ from the one
    // markDirty saw when it queued the load.
    const ZBWaveRenderingMode mode = loadModeFor(range, viewBounds.width(), sampleRate);

    ZBWaveViewDelegate::ChannelData loaded;
    if (answerer && mode == ZBWaveRenderingMode::RawSamples)
        loaded = answerer->wireFrameDataForWaveViewRangeViewBounds(*this, range, viewBounds);
    else if (answerer && mode == ZBWaveRenderingMode::Averages)
        loaded = answerer->avgDataForWaveViewRangeViewBounds(*this, range, viewBounds);

    std::lock_guard dataLock(m_dataLock);
    // Loads finish in any order: only the newest request that has finished may show.
    if (request <= m_storedLoadRequest) return;
    m_storedLoadRequest = request;
    // If the range has meanwhile grown into the pyramid's reach, the request still counts as
    // stored but the earlier data stays. Without a delegate, the empty result does replace it.
    if (mode != ZBWaveRenderingMode::PeakLevels) {
        m_data = std::move(loaded);
        m_dataIsNew = true;
    }
}

double ZBWaveView::gridPointCount() const {
    return std::min(static_cast<double>(m_representedRange.length()), kGridPointCount);
}

// Scales each level's peak count by the visible fraction of the document and compares it with the
// width. With 250000 of 1000000 frames visible and levels of 1000, 4000 and 16000 peaks, 250, 1000
// and 4000 fall in the range; at width 900 the distances are 650, 100 and 3100, so level 1 is
// chosen.
int64_t ZBWaveView::findMipMapIndexRepresentedRangeDocumentLengthBoundsWidth(const ZBPeakPyramid& mipmaps,
                                                                             const vesk::Range& range,
                                                                             Int64 documentLength,
                                                                             double boundsWidth) {
    if (mipmaps.empty() || mipmaps.front().empty()) return -1;
    const double fraction = static_cast<double>(range.length()) / static_cast<double>(documentLength);
    int64_t best = -1;
    double bestDistance = 0;
    for (size_t level = 0; level < mipmaps.size(); ++level) {
        if (mipmaps[level].empty()) continue;
        const double peaksInRange = static_cast<double>(mipmaps[level].front().size()) * fraction;
        const double distance = std::abs(peaksInRange - boundsWidth);
        // The first level that has channels is taken whatever its distance. A document length of 0
        // makes the distances infinite or not a number, no later level then compares as smaller,
        // and that first choice stands.
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int64_t>(level);
            bestDistance = distance;
        }
    }
    return best;
}

// Turns both ends of the range into peak indices, rounding down. With 1024 peaks over 65536
// frames, each peak covers 64 frames: frame 1000 gives 15.625, so 15, and frame 2000 gives 31.25,
// so 31. The slice is then the 16 peaks from 15 to 30.
std::span<const vesk::Peak> ZBWaveView::mipMapSlice(const std::vector<vesk::Peak>& peaks,
                                                    const vesk::Range& range, Int64 documentLength) {
    if (peaks.empty() || documentLength <= 0) return {};
    const double count = static_cast<double>(peaks.size());
    const double length = static_cast<double>(documentLength);
    // Limited before the conversion, so a range beyond the document cannot overflow it.
    const auto index = [&](Int64 frame) {
        return static_cast<size_t>(
            std::clamp(std::trunc(static_cast<double>(frame) / length * count), 0.0, count));
    };
    const size_t first = index(range.begin());
    const size_t last = index(range.end());
    // A range that begins and ends within one peak gives an empty slice, and so does one that lies
    // wholly outside the document, where both ends are limited to the same index.
    if (last <= first) return {};
    return {peaks.data() + first, last - first};
}

void ZBWaveView::updateCursorLayerAnimate(bool animate) {
    // Setting the frame directly leaves the layer's own animation on. The other path switches it
    // off for the length of its transaction.
    if (animate) {
        m_cursorLayer->setFrame(cursorRect());
        return;
    }
    uip::ScopedTransaction transaction;
    uip::Transaction::setDisableActions(true);
    m_cursorLayer->setFrame(cursorRect());
}

void ZBWaveView::frameDidChange() {
    const QRectF area = bounds();
    {
        // The layers follow the view in one transaction without animation; otherwise they would
        // trail behind the new size.
        uip::ScopedTransaction transaction;
        uip::Transaction::setDisableActions(true);
        for (const auto& following : {m_rootLayer, m_backgroundLayer, m_gridLayer, m_waveLayer})
            following->setFrame(area);
        placeScalaLayer();
    }
    // A live resize redraws once it ends.
    if (!inLiveResize()) markAllContentLayers();
    updateCursorLayerAnimate(false);
}

void ZBWaveView::placeScalaLayer() {
    // Only the strip: a full-size layer would clear and composite a whole view of transparent
    // pixels on every redraw. Its bounds are the strip itself, so it draws in view coordinates.
    const QRectF strip = scalaRect();
    m_scalaLayer->setBounds(strip);
    m_scalaLayer->setFrame(strip);
}

void ZBWaveView::viewDidEndLiveResize() {
    markAllContentLayers();
}

void ZBWaveView::viewDidChangeBackingProperties() {
    // The layers' content is aligned to device pixels, so a change of scale puts all three out of
    // date.
    markAllContentLayers();
}

void ZBWaveView::markAllContentLayers() {
    m_waveLayer->setNeedsDisplay();
    m_gridLayer->setNeedsDisplay();
    m_scalaLayer->setNeedsDisplay();
}

bool ZBWaveView::isChannelMuted(Int64 channel) {
    const auto answerer = delegate();
    return answerer && answerer->waveViewIsChannelMuted(*this, channel);
}

QRectF ZBWaveView::aligned(const QRectF& rect) const {
    return NRUIAlignRectToDevicePixels(rect, m_drawingScale > 0 ? m_drawingScale : backingScaleFactor());
}

void ZBWaveView::drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) {
    if (&layer != m_gridLayer.get() && &layer != m_waveLayer.get() && &layer != m_scalaLayer.get()) {
        NRUIView::drawLayerInContext(layer, canvas);
        return;
    }
    // Everything drawn is written on the main thread, which paints, except the background load's
    // data: that is taken under its lock, then the view paints holding no lock, so a load never
    // waits for a paint to store its data or to begin.
    {
        std::lock_guard dataLock(m_dataLock);
        if (m_dataIsNew) {
            // The swap costs the same for any amount of data, so the lock is held only briefly.
            // The data shown before lands in m_data, and clearing the flag keeps the next paint
            // from swapping it back in.
            m_shownData.swap(m_data);
            m_dataIsNew = false;
        }
    }
    canvas.saveGraphicsState();
    // Every rectangle is aligned to device pixels, where smoothing changes nothing but the cost;
    // the curved and slanted shapes turn it back on.
    canvas.setAntialiasing(false);
    // From here until the reset at the end, aligned rounds to this surface's pixels instead of the
    // window's.
    m_drawingScale = canvas.devicePixelRatio();

    // This is the mode by length alone. The live recording branch below turns the pyramid into
    // averages itself.
    const ZBWaveRenderingMode renderingMode =
        ZBWaveRenderingModeFor(m_representedRange.length(), bounds().width(), m_audioFormat.sampleRate);
    const ZBWaveDisplayMode displayMode = mode();
    const auto loadedSlices = [this] {
        m_slices.assign(m_shownData.begin(), m_shownData.end());
        return ChannelSlices(m_slices);
    };
    if (&layer == m_gridLayer.get()) {
        if (displayMode != ZBWaveDisplayMode::RecordingHidden) drawGridinRenderingMode(canvas, renderingMode);
    } else if (&layer == m_scalaLayer.get()) {
        drawScala(canvas);
    } else if (displayMode == ZBWaveDisplayMode::RecordingHidden) {
        drawRecordingBanner(canvas);
    } else if (displayMode == ZBWaveDisplayMode::RecordingLive) {
        drawWaveFormWithDataRenderingMode(canvas, loadedSlices(),
                                          renderingMode == ZBWaveRenderingMode::RawSamples
                                              ? ZBWaveRenderingMode::RawSamples
                                              : ZBWaveRenderingMode::Averages);
    } else if (renderingMode != ZBWaveRenderingMode::PeakLevels) {
        drawWaveFormWithDataRenderingMode(canvas, loadedSlices(), renderingMode);
    } else {
        const int64_t level = findMipMapIndexRepresentedRangeDocumentLengthBoundsWidth(
            *m_mipmaps, m_representedRange, m_documentLength, bounds().width());
        // The slices only point into the pyramid or m_shownData and remain in m_slices after the
        // paint, so the list is filled anew before each use. With level -1 it stays empty and the
        // drawing below gets no channels.
        m_slices.clear();
        if (level >= 0) {
            for (const auto& channel : (*m_mipmaps)[static_cast<size_t>(level)])
                m_slices.push_back(mipMapSlice(channel, m_representedRange, m_documentLength));
        }
        drawWaveFormWithDataRenderingMode(canvas, m_slices, ZBWaveRenderingMode::PeakLevels);
    }

    // Back to 0, so that hit tests between paints align to the window's scale again.
    m_drawingScale = 0;
    canvas.restoreGraphicsState();
}
