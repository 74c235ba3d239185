#pragma once
// The overview strip of an editor window: the whole document as one envelope band per channel, a
// box over the part the waveform shows (the display range) and a cursor line. Dragging the box or
// its sides, clicking beside it and the wheel ask for a new display range; the view reports it to
// its delegate and moves nothing itself: the controller pushes the project's range back in.
// The box, the cursor and the bottom border are plain coloured layers moved by their frames, so
// moving them redraws nothing; the wave layer draws the grid and the envelope.
// Made with uip::View::create<ZBMiniMapView>(frame, parent), owned by its parent widget; main
// thread only. Gestures: ZBMiniMapView_Gestures.cpp; drawing: ZBMiniMapView_Drawing.cpp.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "morva/waveform/ZBMiniMapViewDelegate.h"
#include "morva/waveform/ZBWaveModes.h"
#include "platform/ui/Color.h"
#include "platform/ui/Layer.h"
#include "vesk/foundation/Types.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class ZBMiniMapView : public NRUIView {
public:
    using Int64 = vesk::Int64;
    // Per channel, one magnitude (0 ... 1) per column of the strip.
    using Envelope = std::vector<std::vector<float>>;

    // The shortest box a side drag or a box move leaves.
    static constexpr Int64 kMinimumSelectionLength = 128;
    // The narrowest box drawn: a view of fewer points is shown by a box this wide centred on it.
    static constexpr double kLeastBoxWidth = 4.0;

    // --- Appearance
    // "DEFAULT" or "HIOCTANE" in any case; any other name logs and gives the default scheme.
    void configureColorScheme(const QString& name);
    void configureColorSchemeDefault();
    void configureColorSchemeHighContrast();
    // Chooses the scheme, recolours the layers and redraws.
    void switchColorScheme(const QString& name);
    // Mode 2 (recording without live display) hides the box and the cursor and draws no envelope.
    void switchMode(ZBWaveDisplayMode mode);
    ZBWaveDisplayMode mode() const { return m_mode; }

    void lock() { m_isLocked = true; }
    void unlock() { m_isLocked = false; }
    bool isLocked() const { return m_isLocked; }

    // --- Data intake (from the controller)
    // A new envelope: the box shows the range and the cursor jumps to its frame.
    void setDataDisplayRangeCursorPositionDocumentLenght(Envelope data, const vesk::Range& range,
                                                         Int64 cursorPosition, Int64 documentLength);
    // Stores the range; the box moves and the envelope recolours only when the box is at least one
    // point wide.
    void setDisplayRange(const vesk::Range& range);
    vesk::Range displayRange() const { return m_displayRange; }
    // The cursor line slides there only when content changes animate and the caller asks for it.
    void setCursorPositionAnimated(Int64 position, bool animated);
    Int64 cursorPosition() const { return m_cursorPosition; }
    Int64 documentLength() const { return m_documentLength; }
    const Envelope& data() const { return m_data; }
    // Places the box and the cursor and redraws the envelope.
    void markDirty();
    // The box never animates; the cursor does when asked.
    void updateCursorAndDisplayRangeLayerFramesAnimated(bool animated);

    // Held weakly; without one the gestures report to no one.
    void setDelegate(std::weak_ptr<ZBMiniMapViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ZBMiniMapViewDelegate> delegate() const { return m_delegate.lock(); }
    // Set by the controller while the transport is idle.
    bool animateContentChanges() const { return m_animateContentChanges; }
    void setAnimateContentChanges(bool animate) { m_animateContentChanges = animate; }

    // --- Geometry (y up, view coordinates; every rectangle aligned to device pixels)
    // The bounds above the one-point border line.
    QRectF waveFormRect() const;
    // Channel 0 on top; the whole waveform area for an index outside the envelope's channels.
    QRectF channelRect(Int64 channel) const;
    // The zero rectangle for an empty document or range; never narrower than kLeastBoxWidth and
    // always inside the strip.
    QRectF displayRangeRect() const;
    QRectF cursorRect() const;
    // The zones that grab a side: 16 points outside the box and 8 inside it; the box itself
    // grabs the whole box and is tested first.
    QRectF leftSelectionHandleRect() const;
    QRectF rightSelectionHandleRect() const;
    QRectF centerSelectionHandleRect() const { return displayRangeRect(); }
    bool isPointInsideLeftSelectionHandle(const QPointF& point) const;
    bool isPointInsideRightSelectionHandle(const QPointF& point) const;
    bool isPointInsideCenterSelectionHandle(const QPointF& point) const;
    // Frames of the whole document under the x; not limited to the document.
    Int64 pointToSampleOffset(const QPointF& point) const;
    QPointF sampleOffsetToPoint(Int64 frame) const;

protected:
    explicit ZBMiniMapView(const QRectF& frame, QWidget* parent = nullptr);
    friend class uip::View;

    void frameDidChange() override;
    void viewDidEndLiveResize() override;
    void viewDidChangeBackingProperties() override;
    // The wave layer's drawing: grid, then envelope; nothing in mode 2.
    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override;

    void mouseDown(const uip::Event& event) override;
    void mouseDragged(const uip::Event& event) override;
    void mouseUp(const uip::Event& event) override;
    void scrollWheel(const uip::Event& event) override;

    std::shared_ptr<uip::Layer> m_rootLayer, m_backgroundLayer, m_displayRangeBackgroundLayer, m_waveLayer,
        m_cursorLayer, m_borderLayer;

private:
    enum MouseState { Idle = 0, DraggingLeftSide = 1, DraggingRightSide = 2, DraggingBox = 3 };

    void applyLayerColors();

    // The change methods: each works out the wanted range from the pointer and reports it.
    void changeSelectionLeftEdgeWithEventIsFinal(const uip::Event& event, bool isFinal);
    void changeSelectionRightEdgeWithEventIsFinal(const uip::Event& event, bool isFinal);
    void changeSelectionLocationWithEventIsFinal(const uip::Event& event, bool isFinal);
    // The change method of the current mouse state.
    void changeSelectionForMouseStateWithEventIsFinal(const uip::Event& event, bool isFinal);
    // Zooms around the box's middle; the pointer plays no part.
    void magnifyAroundPointerWithEventAndFactor(const uip::Event& event, float factor);
    // The frame the grabbed point of the box should now show.
    Int64 grabbedSampleOffset(const uip::Event& event) const;
    // The range moved by whole frames and kept inside the document, shortened when longer.
    vesk::Range shiftedInsideDocument(const vesk::Range& range, Int64 shift) const;
    // Reports unless begin and length are those of the display range.
    void reportIfChanged(const vesk::Range& range, const uip::Event& event);
    void report(Int64 begin, Int64 length, bool isFinal);

    void drawGrid(uip::Canvas& canvas);
    void drawEnvelope(uip::Canvas& canvas);
    void drawChannelEnvelope(uip::Canvas& canvas, const std::vector<float>& values, const QRectF& rect,
                             const QRectF& box);

    uip::Color m_strokeColor, m_backgroundColorNormal, m_backgroundColorSelected, m_waveFormFillColorNormal,
        m_waveFormFillColorSelected, m_gridStrokeColor, m_seperatorStrokeColor, m_borderColor, m_cursorColor;

    vesk::Range m_displayRange;
    Int64 m_documentLength = 0;
    Int64 m_cursorPosition = 0;
    Envelope m_data;
    MouseState m_mouseState = Idle;
    // Points between the grabbed point of the box and the pointer at the press.
    double m_grabPixelDifference = 0;
    bool m_isLocked = false;
    ZBWaveDisplayMode m_mode = ZBWaveDisplayMode::Normal;
    bool m_animateContentChanges = false;
    std::weak_ptr<ZBMiniMapViewDelegate> m_delegate;

    // One run of same-coloured bars, kept from draw to draw.
    std::vector<QRectF> m_run;
};
