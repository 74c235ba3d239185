#pragma once
// The editor window's large waveform display: the visible range of a document as one band per
// channel, with time grid and stamps, a level scale at the right edge, the selections, the markers
// and a cursor line that is also the play head. It reads no document: its controller hands it the
// peak pyramid, selections, markers and format, and answers the delegate questions, among them the
// averages and raw samples that a refresh loads on the high-priority global queue.
// Content is drawn into three sublayers (grid, wave, scala) at the next paint after they are
// marked; the cursor is a plain coloured layer moved by its frame, so moving it redraws nothing.
// Four mutexes guard the data a load or a paint reads, always taken in the order pyramid (with the
// visible range, document length and format), data, markers, selections.
// Made with uip::View::create<ZBWaveView>(frame, parent), owned by its parent widget; every public
// call is for the main thread except loadDataWithBounds, which the refresh runs on a worker.
// Layout and markers: ZBWaveView_Geometry.cpp, ZBWaveView_Markers.cpp; waveform drawing:
// ZBWaveView_Rendering.cpp; grid, time stamps and scale: ZBWaveView_Grid.cpp, ZBWaveView_Scala.cpp;
// colour schemes: ZBWaveView_ColorScheme.cpp; mouse: ZBWaveView_Mouse.cpp; wheel and pinch:
// ZBWaveView_Gestures.cpp.
// The mouse handlers change the view's own selections, markers and range, then tell the delegate,
// never holding a lock of the view while they do: the delegate calls back into the view.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "morva/waveform/ZBWaveBars.h"
#include "morva/waveform/ZBWaveModes.h"
#include "morva/waveform/ZBWavePeakPyramid.h"
#include "morva/waveform/ZBWaveScalaLabels.h"
#include "morva/waveform/ZBWaveText.h"
#include "morva/waveform/ZBWaveViewDelegate.h"
#include "morva/waveform/ZBWaveViewSelectionData.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Layer.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/Utils.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QMenu;
class QTimer;
struct ZBWaveViewLoadGate;

// What a press in the waveform started, by the numbers the mouse handling has always used.
enum class ZBWaveViewEventState : int32_t {
    Idle = 0,
    Pressed = 1,
    DraggingNewSelection = 2,
    PressedOnMarkerCaption = 3,
    MovingMarkers = 4,
    DraggingMarkerLeftHandle = 5,
    DraggingMarkerRightHandle = 6,
    DraggingSelectionStart = 7,
    DraggingSelectionEnd = 8,
};

class ZBWaveView : public NRUIView {
public:
    using Int64 = vesk::Int64;
    // Per channel, the peaks one drawing pass draws: slices of a pyramid level or the loaded data.
    using ChannelSlices = std::span<const std::span<const vesk::Peak>>;

    ~ZBWaveView() override;

    // --- Appearance
    // "DEFAULT" or "HIOCTANE" in any case; any other name logs and gives the default scheme.
    void configureColorScheme(const QString& name);
    void configureColorSchemeDefault();
    void configureColorSchemeHighContrast();
    // Chooses the scheme, recolours the background and cursor and redraws.
    void switchColorScheme(const QString& name);

    // --- Data intake (main thread, from the controller)
    // Replaces the pyramid and, unless ignoreMetadata, every other data set; redraws everything.
    void setMipmapsCursorPositionDocumentLenghtSelectionsMarkersSelectedMarkerIDsAudioFormatIgnoreMetadata(
        ZBSharedPeakPyramid mipmaps, Int64 cursorPosition, Int64 documentLength,
        std::vector<vesk::Selection> selections, std::vector<vesk::Marker> markers,
        std::vector<Int64> selectedMarkerIDs, const vesk::AudioFormat& audioFormat, bool ignoreMetadata);
    ZBSharedPeakPyramid mipmaps() const;
    // Same begin and length: nothing happens (a change of channels alone is ignored). Does not
    // reload: the caller follows it with markDirty.
    void setRepresentedRange(const vesk::Range& range);
    vesk::Range representedRange() const;
    void setDocumentLength(Int64 length);
    Int64 documentLength() const { return m_documentLength; }
    void setCursorPositionAnimated(Int64 position, bool animated);
    Int64 cursorPosition() const { return m_cursorPosition; }
    // Redraws at once.
    void setSelections(std::vector<vesk::Selection> selections);
    std::vector<vesk::Selection> selections() const;
    // Shown from the next refresh on.
    void setMarkers(std::vector<vesk::Marker> markers);
    // A newly active revision's length and markers, before its peaks arrive, so that presses and
    // marker drags work on it at once; a marker drag under way keeps its own markers until its
    // release reports them. Shown from the next refresh on.
    void setDocumentLengthAndMarkers(Int64 length, std::vector<vesk::Marker> markers);
    std::vector<vesk::Marker> markers() const;
    // Redraws at once.
    void setSelectedMarkerIDs(std::vector<Int64> ids);
    void switchMode(ZBWaveDisplayMode mode);
    ZBWaveDisplayMode mode() const { return m_mode.load(std::memory_order_relaxed); }
    Int64 channelCount() const { return m_audioFormat.channelCount; }

    // The refresh: loads what the visible range needs on the high-priority global queue (the
    // pyramid needs nothing), then marks the wave layer (and the grid when the time stamps
    // changed) on the main queue.
    void markDirty();
    // Some refresh asked for has not yet come back to the main thread.
    bool hasPendingRefresh() const { return m_finishedRefreshes < m_lastLoadRequest; }
    // The represented range when the last refresh was asked for.
    vesk::Range refreshedRange() const { return m_refreshedRange; }
    // The load of refresh number `request` (worker thread): averages or raw samples from the
    // delegate for the visible range, stored unless a later request has already stored its own.
    void loadDataWithBounds(const QRectF& viewBounds, uint64_t request);

    void lock() { m_isLocked = true; }
    void unlock() { m_isLocked = false; }
    bool isLocked() const { return m_isLocked; }

    // 15, never more than the represented length.
    double gridPointCount() const;

    bool hasProposedSelection() const { return m_eventState == ZBWaveViewEventState::DraggingNewSelection; }
    // A press, drag or marker move is under way.
    bool isTrackingMouse() const { return m_eventState != ZBWaveViewEventState::Idle; }
    vesk::Selection proposedSelection() const { return m_selectionData.to_selection(); }
    Int64 clickLocation() const { return m_clickLocation; }

    // The level whose peaks inside the range come nearest the width in number; the lower index on
    // a tie; -1 for an empty pyramid or one whose first level has no channels.
    static int64_t findMipMapIndexRepresentedRangeDocumentLengthBoundsWidth(const ZBPeakPyramid& mipmaps,
                                                                            const vesk::Range& range,
                                                                            Int64 documentLength,
                                                                            double boundsWidth);
    // The peaks of one channel of a level that fall into the range: a view into the level.
    static std::span<const vesk::Peak> mipMapSlice(const std::vector<vesk::Peak>& peaks,
                                                   const vesk::Range& range, Int64 documentLength);

    // Held weakly; without one, loads give empty data and no channel counts as muted.
    void setDelegate(std::weak_ptr<ZBWaveViewDelegate> delegate);
    std::shared_ptr<ZBWaveViewDelegate> delegate() const { return m_delegate.lock(); }

    // Moves the cursor layer to cursorRect, animated or at once.
    void updateCursorLayerAnimate(bool animate);

    // --- Geometry (y up, view coordinates)
    // The frame under the point, limited to 0 ... document length.
    Int64 pointToSampleOffset(const QPointF& point) const;
    // x of the frame, kept inside the waveform's right edge and at or above 0; the waveform's left
    // edge when the represented length is 0.
    QPointF sampleOffsetToPoint(Int64 frame) const;
    bool pointInsideWaveRect(const QPointF& point) const;
    QRectF waveFormRect() const;
    QRectF scalaRect() const;
    // The whole waveform area for an index outside 0 ... count - 1.
    QRectF channelRectWithChannelCount(Int64 index, Int64 count) const;
    QRectF channelRect(Int64 index) const { return channelRectWithChannelCount(index, channelCount()); }
    // The band of time stamps just above the channel.
    QRectF timestampRectForChannel(int32_t index) const;
    // The labels of the scale as drawn. Those that would crowd a label placed before them are left
    // out: the channel labels come first, then 0 dB and on down the scale, so short channels keep
    // their ends and drop the levels near the centre line.
    std::vector<ZBWaveScalaLabel> scalaLabels();
    // Every how many time stamps one is drawn, so that neighbours keep room between them: 1 when
    // all fit, else a power of two on grid lines (the same lines stay labelled while panning).
    size_t timestampStride(const std::vector<Int64>& offsets, ZBWaveRenderingMode mode) const;
    QRectF rectForSelection(const vesk::Selection& selection) const;
    QRectF rectForMarkerInsideRect(const vesk::Marker& marker, const QRectF& rect) const;
    QRectF captionRectForMarkerInsideRect(const vesk::Marker& marker, const QRectF& rect) const;
    static QRectF leftHandleRectForMarkerRect(const QRectF& markerRect);
    static QRectF rightHandleRectForMarkerRect(const QRectF& markerRect);
    QRectF cursorRect() const;

    // --- Mouse
    // 0 when the point lies in the outer band of a channel, 30 % of its height (at the top of a
    // channel in the upper half, at the bottom otherwise): a press there aims at that channel
    // alone; 1 otherwise.
    int32_t selRegionForMouseLocation(const QPointF& point) const;
    // One step of the drag autoscroll, with the pointer at `pointer` in view coordinates; the
    // timer calls it 30 times a second while a selection or one of its edges is dragged.
    void autoscrollTick(const QPointF& pointer);
    // The cursor moves to the frame under the event.
    void changeCursorLocationWithEvent(const uip::Event& event);
    // The delegate's menu for the marker, or nullptr.
    QMenu* menuForMarker(const vesk::Marker& marker);
    void menuDidClose();

    // --- Zoom
    // Zooms by `factor` (positive in, negative out) keeping the frame under the pointer at the
    // gesture's beginning under the pointer, and reports the new range.
    void magnifyAroundPointerWithEvent(const uip::Event& event, float factor);
    // The visible fraction of the document, 1 when all of it is visible.
    float magnification() const;

    // --- Grid arithmetic
    // Frames of the vertical grid lines over the represented range.
    std::vector<Int64> gridOffsets() const;
    Int64 nextGridPositionForSampleOffset(Int64 frame) const;
    Int64 prevnousGridPositionForSampleOffset(Int64 frame) const;
    float xposForSampleLoc(Int64 frame) const;
    static QString formatTimeInfoRenderingMode(const vesk::utils::math::TimeInfo& info,
                                               ZBWaveRenderingMode mode);
    // The time stamp of a frame at the document's rate (seconds computed in double).
    QString timestampForFrameRenderingMode(double frame, ZBWaveRenderingMode mode) const;

protected:
    explicit ZBWaveView(const QRectF& frame, QWidget* parent = nullptr);
    friend class uip::View;

    void setup() override;
    void frameDidChange() override;
    void viewDidEndLiveResize() override;
    void viewDidChangeBackingProperties() override;
    // The one drawing entry of the grid, wave and scala layers; takes only the data lock, to swap in
    // what the background load stored.
    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override;

    void mouseDown(const uip::Event& event) override;
    void mouseMoved(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;
    void rightMouseUp(const uip::Event& event) override;
    void scrollWheel(const uip::Event& event) override;
    void beginGestureWithEvent(const uip::Event& event) override;
    void magnifyWithEvent(const uip::Event& event) override;
    // A pinch ends where it began: nothing is left to do.
    void endGestureWithEvent(const uip::Event&) override {}

    std::shared_ptr<uip::Layer> m_rootLayer, m_backgroundLayer, m_gridLayer, m_waveLayer, m_cursorLayer,
        m_scalaLayer;

    // Mouse state, set by the mouse handling. The context marker (-1: none) draws as selected.
    Int64 m_grabbedHandleMarkerID = 0;
    Int64 m_markerGrabOriginSampleOffset = 0;
    Int64 m_contextMarkerID = -1;
    ZBWaveViewSelectionData m_selectionData;
    ZBWaveViewEventState m_eventState = ZBWaveViewEventState::Idle;
    Int64 m_clickLocation = 0;
    Int64 m_magnificationCenterOffset = 0;
    Int64 m_manipulatedSelectionIndex = 0;
    // Runs only while a selection or one of its edges is dragged.
    QTimer* m_autoScrollTimer = nullptr;

private:
    // A drag owns the list it changes until its release reports the list to the delegate.
    bool dragOwnsSelections() const;
    bool dragOwnsMarkers() const;
    // Where a press or the pointer meets a marker.
    struct MarkerHit {
        enum class Zone { None, Caption, LeftHandle, RightHandle } zone = Zone::None;
        vesk::Marker marker;
    };
    MarkerHit markerHitAt(const std::vector<vesk::Marker>& markers, const QPointF& point,
                          bool captionsOnly) const;
    // The index of the selection whose left (state 7) or right (state 8) edge zone holds the point;
    // state 0 when none does.
    std::pair<size_t, ZBWaveViewEventState> selectionEdgeAt(const std::vector<vesk::Selection>& selections,
                                                            const QPointF& point) const;
    bool pointInMarkerStrip(const QPointF& point) const;
    // All channels in the middle band, else the channels under the pointer.
    void setChannelsFromPointer(ZBWaveViewSelectionData& data, const QPointF& point) const;
    void startAutoscroll();
    void stopAutoscroll();
    // Writes the dragged selection at the gesture's index and returns the whole list; nothing when
    // the list was replaced meanwhile and the index lies outside it.
    std::optional<std::vector<vesk::Selection>> storeManipulatedSelection();
    // Takes the dragged selection out of the list and returns the rest; nothing as above.
    std::optional<std::vector<vesk::Selection>> dropManipulatedSelection();
    // Ends a selection gesture whose selection left the list.
    void abandonGesture();
    // A drag step of states 4 to 6: moves the selected markers or resizes the grabbed one.
    void dragMarkersTo(Int64 frame);
    void toggleMuteAt(const QPointF& point);
    // The visible range moved by `frames` (truncated) and pushed back inside the document, at the
    // same length unless the document is shorter.
    vesk::Range rangeScrolledBy(double frames) const;
    // Shows the range at once: the next drawing and the next load use it.
    void showRepresentedRange(const vesk::Range& range);
    template <class Report> void tellDelegate(const Report& report) {
        if (const auto answerer = delegate()) report(*answerer);
    }

    // The fonts both schemes share, and the caption font at its scheme's size in the caption colour;
    // measures the texts whose size depends on the fonts alone.
    void setSchemeFonts(double captionSize);
    // The rectangle on whole device pixels of the surface being drawn (of the window outside
    // drawing): every rectangle the view draws or hit-tests goes through here.
    QRectF aligned(const QRectF& rect) const;
    // The scala layer covers the strip at the right edge.
    void placeScalaLayer();
    // The three content layers are to be drawn again at the next paint.
    void markAllContentLayers();
    // What a load for the range brings: averages or raw samples, or nothing for the pyramid.
    ZBWaveRenderingMode loadModeFor(const vesk::Range& range, double width, double sampleRate) const;
    // The main-thread end of a refresh.
    void finishRefresh();
    bool isChannelMuted(Int64 channel);

    // Waveform (the wave layer).
    void drawWaveFormWithDataRenderingMode(uip::Canvas& canvas, ChannelSlices data, ZBWaveRenderingMode mode);
    void drawChannelWithDataRenderingMode(uip::Canvas& canvas, Int64 channel,
                                          std::span<const vesk::Peak> data, ZBWaveRenderingMode mode);
    void drawDataMinMaxInRectSelectionsMarkersSelectedMarkerIDsDrawMipMapOrnamentsGreyOut(
        uip::Canvas& canvas, std::span<const vesk::Peak> data, const QRectF& rect,
        const std::vector<vesk::Selection>& selections, const std::vector<vesk::Marker>& markers,
        const std::vector<Int64>& selectedMarkerIDs, bool drawMipMapOrnaments, bool greyOut);
    void drawRawDataInRectSelectionsMarkersSelectedMarkerIDsGreyOut(
        uip::Canvas& canvas, std::span<const vesk::Peak> data, const QRectF& rect,
        const std::vector<vesk::Selection>& selections, const std::vector<vesk::Marker>& markers,
        const std::vector<Int64>& selectedMarkerIDs, bool greyOut);
    // One pass of bars: each bar aligned, bridged, filled as one list of device-pixel columns, and
    // the bars inside a selection filled again as a second list unless in the same colour. `grow` widens each
    // bar on every side (1 for the outline pass), `minimumHeight` is a flat bar's height. Returns the bridged
    // bars.
    const std::vector<ZBWaveBar>& fillBarPass(uip::Canvas& canvas, std::span<const vesk::Peak> data,
                                              const QRectF& rect, double mid, double grow,
                                              double minimumHeight, const uip::Color& color,
                                              const uip::Color& selectedColor);
    void drawRecordingBanner(uip::Canvas& canvas);
    void drawMarkersSelectedMarkerIDsInRect(uip::Canvas& canvas, const std::vector<vesk::Marker>& markers,
                                            const std::vector<Int64>& selectedMarkerIDs, const QRectF& rect);

    // Grid and time stamps (the grid layer), scale (the scala layer).
    void drawGridinRenderingMode(uip::Canvas& canvas, ZBWaveRenderingMode mode);
    void drawChannelGridVerticalOffsets(uip::Canvas& canvas, Int64 channel,
                                        const std::vector<Int64>& offsets);
    void drawTimestampsForOffsetsRenderingMode(uip::Canvas& canvas, const std::vector<Int64>& offsets,
                                               ZBWaveRenderingMode mode);
    void drawTimestampsForChannelOffsetsRenderingMode(uip::Canvas& canvas, int32_t channel,
                                                      const std::vector<Int64>& offsets,
                                                      ZBWaveRenderingMode mode);
    // Calls visit(frame, index) for each time stamp's frame, left to right: at the grid's frames,
    // or evenly spaced (the index places it) at raw samples.
    template <class Visit>
    void forEachTimestampFrame(const std::vector<Int64>& offsets, ZBWaveRenderingMode mode,
                               Visit&& visit) const;
    void drawScala(uip::Canvas& canvas);
    void drawChannelScalaTicks(uip::Canvas& canvas, Int64 channel);

    // Guards m_mipmaps, m_representedRange, m_documentLength, m_audioFormat and m_delegate.
    mutable std::mutex m_mipMaplock;
    ZBSharedPeakPyramid m_mipmaps = std::make_shared<const ZBPeakPyramid>();
    // Guards m_data, m_dataIsNew and m_storedLoadRequest.
    mutable std::mutex m_dataLock;
    ZBWaveViewDelegate::ChannelData m_data;
    // Set by a load that stored m_data; the next paint swaps it into m_shownData.
    bool m_dataIsNew = false;
    // Main thread: the loaded data being drawn.
    ZBWaveViewDelegate::ChannelData m_shownData;
    // The refresh whose load stored m_data; an older load finishing later stores nothing.
    uint64_t m_storedLoadRequest = 0;
    // Main thread: the number of the last refresh asked for (also how many were), and how many
    // have come back.
    uint64_t m_lastLoadRequest = 0;
    uint64_t m_finishedRefreshes = 0;
    vesk::Range m_refreshedRange;
    mutable std::mutex m_selectionsLock;
    std::vector<vesk::Selection> m_selections;
    // Guards m_markers and m_selectedMarkerIDs.
    mutable std::mutex m_markersLock;
    std::vector<vesk::Marker> m_markers;
    std::vector<Int64> m_selectedMarkerIDs;

    Int64 m_cursorPosition = 0;
    vesk::Range m_representedRange;
    Int64 m_documentLength = 0;

    uip::Color m_backgroundColor, m_scalaBackgroundColor, m_selectionBackgroundColor,
        m_selectionBackgroundColorMuted, m_waveFormStrokeColor, m_waveFormStrokeColorMuted,
        m_waveFormFillColorNormal, m_waveFormFillColorSelected, m_waveFormFillColorMuted,
        m_seperatorStrokeColor, m_waveFormStrokeColorSelected, m_gridStrokeColor, m_scalaBlueColor,
        m_scalaGrayColor, m_timestampFontColor, m_bannerTextColor;
    uip::Font m_bannerFont = uip::Font::systemFont(18);
    uip::Color m_ornamentStrokeColor, m_ornamentStrokeColorMuted, m_markerNormalStrokeColor,
        m_markerActiveStrokeColor, m_markerNormalFillColor, m_markerActiveFillColor, m_markerCaptionFontColor,
        m_cursorColor;
    uip::Font m_scalaBlueFont = uip::Font::systemFont(12);
    uip::Font m_scalaGrayFont = uip::Font::systemFont(9);
    uip::Font m_timestampFont = uip::Font::systemFont(9);
    // The texts whose size only the fonts decide, measured when the scheme sets them: the two
    // sample time stamps and each level label (index as in m_dbPoints).
    QSizeF m_timestampShortSize, m_timestampLongSize;
    std::vector<QSizeF> m_levelLabelSizes;
    // Measured on first drawing and kept, also for the mute hit test.
    std::map<Int64, QSizeF> m_scalaChannelLabelSizes;
    // -24 only closes the list: every other point gets lines and labels.
    std::vector<float> m_dbPoints{-24.0f, -18.0f, -12.0f, -9.0f, -6.0f, -3.0f, -0.0f};
    bool m_isLocked = false;
    vesk::AudioFormat m_audioFormat;
    ZBWaveTextStyle m_captionAttributes{uip::Font::systemFont(9), uip::Color()};
    bool m_strokeWaveForm = true;
    // Written on the main thread, read by loads on workers.
    std::atomic<ZBWaveDisplayMode> m_mode{ZBWaveDisplayMode::Normal};
    bool m_timestampsDirty = false;
    std::weak_ptr<ZBWaveViewDelegate> m_delegate;
    // The device-pixel columns of a pass of bars, kept from draw to draw.
    ZBWaveBarColumns m_barColumns;
    // The columns of the bars of the outline and the fill pass, kept from draw to draw.
    ZBWaveBarSpans m_barSpans;

    // Device pixels per point of the surface being drawn; 0 outside drawing.
    double m_drawingScale = 0;
    // Per-pass rectangle lists, kept from draw to draw.
    std::vector<ZBWaveBar> m_bars, m_selectedBars;
    std::vector<QRectF> m_squares, m_ornaments, m_selectionRects, m_lines;
    std::vector<QPointF> m_samplePoints;
    ZBWaveTextDrawer m_texts;
    // The time stamps of the redraw, in the order they are drawn, and every how many one shows.
    std::vector<QString> m_timestampTexts;
    size_t m_timestampStride = 1;
    std::vector<std::span<const vesk::Peak>> m_slices;
    // Lets a load on a worker reach the view only while it exists.
    std::shared_ptr<ZBWaveViewLoadGate> m_loadGate;
};
