#pragma once
// One node of the outline canvas: a rounded body in themed fill and border colours with connector
// dots for its inputs (left) and outputs (right), a data area subclasses draw into, and an action
// icon (a circled plus) that peeks out of the body's right edge while the pointer is over the
// node, comes fully out under the pointer, grows when pressed and asks the delegate to spawn a
// follow-up node when released. Not a view: it owns a small layer tree (root, body, icon below the
// body) that its canvas hangs below its own layer, and takes the canvas's hit-tested events.
// Colours live in the node's own dictionary and all follow its brightness level.
// Made with create() (or initWithCell), shared; owned by its canvas; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIOutlineView/NROutlineViewCell.h"
#include "duvaver2/NRUIKit/Views/NRUIView/NRUserInterface.h"
#include "platform/ui/Image.h"

#include <QHash>
#include <QPointer>

class NROutlineViewCellDelegate;

class NRUIOutlineCell : public NROutlineViewCell,
                        public NRUserInterface,
                        public uip::LayerDelegate,
                        public std::enable_shared_from_this<NRUIOutlineCell> {
public:
    enum IconState : uint64_t {
        IconHidden = 0,
        IconPeeking = 1,
        IconPointed = 2,
        IconPressed = 3,
        IconDisabled = 4
    };

    // Constructs a T, then runs its setup(), which makes the icon images and the layers through
    // the virtual hooks.
    template <class T = NRUIOutlineCell> static std::shared_ptr<T> create() {
        std::shared_ptr<T> cell(new T());
        static_cast<NRUIOutlineCell*>(cell.get())->setup();
        return cell;
    }
    // A fresh node from source: its delegate, a connection colour near source's, its frame and
    // whether it is a switch; from another NRUIOutlineCell also its look, connector counts,
    // self-switching and icon images. Colours and state are not copied.
    static std::shared_ptr<NRUIOutlineCell> initWithCell(const NROutlineViewCell& source);

    // NROutlineViewCell
    std::shared_ptr<uip::Layer> layer() const override { return m_layer; }
    QRectF realFrame() const override { return m_frame; }
    QRectF frame() const override;
    // Stores the body frame (the icon strip is added to its right) and re-frames at once.
    void setFrame(const QRectF& frame) override;
    void setOrigin(const QPointF& origin) override;
    void updateLayer() override;
    void clickAtLocationModifierFlagsClickCount(const QPointF& location, uip::ModifierFlags flags,
                                                uint64_t clickCount) override;
    void rightClickAtLocationModifierFlagsClickCount(const QPointF& location, uip::ModifierFlags flags,
                                                     uint64_t clickCount) override;
    void mouseDraggedAtLocationModifierFlags(const QPointF& location, uip::ModifierFlags flags) override;
    void mouseMovedAtLocationModifierFlags(const QPointF& location, uip::ModifierFlags flags) override;
    void mouseUpAtPointModifierFlags(const QPointF& point, uip::ModifierFlags flags) override;
    void rightMouseUpAtPointModifierFlags(const QPointF& point, uip::ModifierFlags flags) override;
    void mouseExited() override;
    const std::vector<std::weak_ptr<NROutlineViewCell>>& conncetions() const override {
        return m_connections;
    }
    void setConnectionsWithOutgoingIndicesAndTargetIndices(
        const std::vector<std::shared_ptr<NROutlineViewCell>>& cells,
        const std::vector<int64_t>& outgoingIndices, const std::vector<int64_t>& targetIndices) override;
    void addConnectionToAtOutgoingIndexToTargetIndex(const std::shared_ptr<NROutlineViewCell>& cell,
                                                     int64_t outgoingIndex, int64_t targetIndex) override;
    void removeConnectionTo(const std::shared_ptr<NROutlineViewCell>& cell) override;
    QObject* delegate() const override { return m_delegate; }
    void setDelegate(QObject* delegate) override { m_delegate = delegate; }
    uip::Color connectionColor() const override { return m_connectionColor; }
    void setConnectionColor(const uip::Color& color) override { m_connectionColor = color; }
    uint64_t state() const override { return m_state; }
    // A new state updates the layers; normal hides the icon and hover lets it peek out.
    void setState(uint64_t state) override;
    bool isSwitch() const override { return m_isSwitch; }
    void setIsSwitch(bool isSwitch) override { m_isSwitch = isSwitch; }
    bool isSelfSwitching() const override { return m_isSelfSwitching; }
    void setIsSelfSwitching(bool isSelfSwitching) override { m_isSelfSwitching = isSelfSwitching; }

    // NRUserInterface; none of the setters redraws.
    int64_t brightness() const override { return m_brightness; }
    void setBrightness(int64_t level) override { m_brightness = level; }
    void drawContent(uip::Canvas& canvas) override;
    uip::Path bezierPathForKey(const QString& key) const override;
    QStringList allColorKeys() const override { return m_colorDictionary.keys(); }
    void setColorForKey(const uip::Color& color, const QString& key) override;
    uip::Color colorForKey(const QString& key) const override;

    // Geometry: the body in canvas coordinates is frame(); bounds() is the body at the origin.
    QRectF bounds() const;
    void setBounds(const QRectF& bounds);
    QPointF origin() const { return m_frame.topLeft(); }
    QSizeF size() const { return frame().size(); }
    void setSize(const QSizeF& size);
    // Like setFrame, but the layers slide to the new place.
    void animateToFrame(const QRectF& frame);
    QPointF convertPointToCell(const QPointF& point) const { return point - origin(); }
    // A part of the body where a press never starts a drag and where a release on a node that is
    // not a switch fires the primary action; none here.
    virtual QRectF nonDraggableArea() const { return {}; }
    QRectF dataRect() const;

    uint64_t numInputs() const { return m_numInputs; }
    void setNumInputs(uint64_t count) { m_numInputs = count; }
    uint64_t numOutputs() const { return m_numOutputs; }
    void setNumOutputs(uint64_t count) { m_numOutputs = count; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width) { m_strokeWidth = width; }
    bool showsConnectors() const { return m_showsConnectors; }
    void setShowsConnectors(bool shows) { m_showsConnectors = shows; }
    uint64_t cellActionIconState() const { return m_cellActionIconState; }

    // State colours: hover, active (pressed and on), disabled, else normal.
    uip::Color fillColor() const;
    uip::Color strokeColor() const;
    uip::Color connectorColorForIndexInput(uint64_t index, bool input) const;
    // Every connector of one side sits at one place; the index does not move it.
    QRectF connectorRectForIndexIsInput(uint64_t index, bool input) const;

    // Action icon: images for the icon states 1 to 4 (others are ignored; state 0 shows the
    // normal image), and its size and frame per icon state in the node's own coordinates.
    void setCellActionIconForState(const uip::Image& image, uint64_t iconState);
    uip::Image cellActionIconForState(uint64_t iconState) const;
    static QSizeF cellActionLayerSizeForState(uint64_t iconState);
    // Placed as the state asks (tucked behind the body, peeking out, fully out) at the size of
    // the current icon state.
    QRectF cellActionLayerFrameForState(uint64_t iconState) const;
    // Where the icon takes the pointer; nothing while it is hidden or disabled.
    QRectF cellActionLayerHotRect() const;
    uip::Image createActionImageForState(uint64_t iconState) const;

    const std::shared_ptr<uip::Layer>& bodyLayer() const { return m_foreGroundLayer; }
    const std::shared_ptr<uip::Layer>& actionIconLayer() const { return m_actionIconLayer; }

protected:
    NRUIOutlineCell();
    virtual void setup();

    // Hooks: subclasses draw their data, or their own bezel when it is drawn from paths.
    virtual void drawDataInRect(uip::Canvas& /*canvas*/, const QRectF& /*rect*/) {}
    void drawBezel(uip::Canvas& canvas);
    void drawConnectors(uip::Canvas& canvas);

    // Actions towards the delegate; the right-button ones are hooks nothing here fires.
    void primaryActionAtPointModifierFlagsClickCount(const QPointF& point, uip::ModifierFlags flags,
                                                     uint64_t clickCount);
    void primaryRightActionAtPointModifierFlagsClickCount(const QPointF& point, uip::ModifierFlags flags,
                                                          uint64_t clickCount);
    void secondaryActionAtPointModifierFlags(const QPointF& point, uip::ModifierFlags flags);
    void secondaryRightActionAtPointModifierFlags(const QPointF& point, uip::ModifierFlags flags);
    void startDragging();

    void drawLayerInContext(uip::Layer& layer, uip::Canvas& canvas) override;

    bool m_allowsFontSmoothing = true;
    bool m_bezelIsManuallyDrawn = false;

private:
    NROutlineViewCellDelegate* answeringDelegate() const;
    void createLayer();
    void createActionLayer();
    void updateLayerFrameWithAnimation(bool animated);
    void updateLayerBezel();
    // Stores the body frame with the icon strip added and re-frames the layers.
    void placeFrame(const QRectF& frame, bool animated);
    // Icon strip to the right of the body: icon width plus margin.
    double iconStripWidth() const { return m_cellActionIconwidth + m_cellActionIconMargin; }

    QHash<QString, uip::Color> m_colorDictionary;
    std::vector<std::weak_ptr<NROutlineViewCell>> m_connections;
    uip::Image m_cellActionIconDisabled, m_cellActionIconNormal, m_cellActionIconHover,
        m_cellActionIconActive;
    std::shared_ptr<uip::Layer> m_layer;
    std::shared_ptr<uip::Layer> m_foreGroundLayer;
    std::shared_ptr<uip::Layer> m_actionIconLayer;
    QRectF m_frame{0, 0, 27, 1};
    double m_cellActionIconwidth = 19;
    double m_cellActionIconMargin = 7;
    double m_cellActionIconAnimationDuration = 0.328;
    bool m_dragMayStart = false;
    uint64_t m_cellActionIconState = IconHidden;
    bool m_isSwitch = true;
    bool m_isSelfSwitching = true;
    bool m_showsConnectors = true;
    QPointer<QObject> m_delegate;
    uip::Color m_connectionColor;
    uint64_t m_state = Normal;
    int64_t m_brightness = 0;
    uint64_t m_numInputs = 1;
    uint64_t m_numOutputs = 1;
    double m_cornerRadius = 4;
    double m_strokeWidth = 2;
};
