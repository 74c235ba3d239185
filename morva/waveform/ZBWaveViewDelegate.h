#pragma once
// What the waveform view asks of and reports to its controller. The view holds its delegate
// weakly. The two data methods are called on a background queue (the view's refresh load), so
// they must be safe to call from any thread and may not wait for the main thread; every other
// method is called on the main thread.

#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <QRectF>

#include <vector>

class QMenu;
class ZBWaveView;

class ZBWaveViewDelegate {
public:
    // Per channel, the peaks handed to the view.
    using ChannelData = std::vector<std::vector<vesk::Peak>>;

    virtual ~ZBWaveViewDelegate() = default;

    // A right click outside the marker captions: the menu to pop up at the pointer, or nullptr.
    // The delegate keeps ownership of the menu.
    virtual QMenu* contextMenuForWaveView(ZBWaveView& view) = 0;
    // A right click on a marker caption: its menu, or nullptr.
    virtual QMenu* markerContextMenuForWaveView(ZBWaveView& view) = 0;
    // Wheel, pinch or drag autoscroll moved the visible range; the view already shows it.
    virtual void waveViewDidChangeDisplayRange(ZBWaveView& view, const vesk::Range& range) = 0;
    // The selection being dragged changed.
    virtual void waveViewDidChangeProposedSelection(ZBWaveView& view, const vesk::Selection& selection) = 0;
    // A drag, click or marker double-click set the selections (empty: cleared).
    virtual void waveViewDidUpdateSelections(ZBWaveView& view,
                                             const std::vector<vesk::Selection>& selections) = 0;
    virtual void waveViewDidChangeCursorPosition(ZBWaveView& view, vesk::Int64 frame) = 0;
    // Background queue: one min/max pair per point of the bounds' width over the range.
    virtual ChannelData avgDataForWaveViewRangeViewBounds(ZBWaveView& view, const vesk::Range& range,
                                                          const QRectF& viewBounds) = 0;
    // Background queue: one sample per frame of the range, carried in each peak's min.
    virtual ChannelData wireFrameDataForWaveViewRangeViewBounds(ZBWaveView& view, const vesk::Range& range,
                                                                const QRectF& viewBounds) = 0;
    // A marker was picked; the flag asks to add it to the markers already selected.
    virtual void waveViewDidSelectMarkerAddToExistingSelection(const vesk::Marker& marker,
                                                               bool addToExistingSelection) = 0;
    virtual void waveViewDidDeselectAllMarkers(ZBWaveView& view) = 0;
    // A marker move or resize ended.
    virtual void waveViewDidAlterMarkers(ZBWaveView& view) = 0;
    // A marker's context menu is about to open, or (empty) no menu was given for it.
    virtual void waveViewDidSetContextMarker(const pxo::optional<vesk::Marker>& marker) = 0;
    // A channel label was clicked: the channel's new mute state.
    virtual void waveViewDidSetChannelMuted(ZBWaveView& view, vesk::Int64 channel, bool muted) = 0;
    virtual bool waveViewIsChannelMuted(ZBWaveView& view, vesk::Int64 channel) = 0;
};
