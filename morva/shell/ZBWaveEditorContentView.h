#pragma once
// The editor window's content below its title bar: the menu bar along the top, the edit toolbar
// under it, the waveform in the middle, the transport bar centred along the bottom between the
// two level meters, and four
// empty anchors for controllers without a view of their own. Each anchor keeps its edge when the
// window is resized. Made with uip::View::create; owned by its window; main thread only.

#include "duvaver2/NRUIKit/Views/NRUIView/NRUIView.h"
#include "morva/shell/ZBAnchorView.h"

#include <QMenuBar>
#include <QPointer>

class ZBWaveEditorContentView : public NRUIView {
public:
    static constexpr double kToolbarHeight = 44;
    static constexpr double kTransportHeight = 56;
    static constexpr double kTransportWidth = 420;
    static constexpr double kMeterWidth = 130;
    static constexpr double kMeterHeight = 22;
    static constexpr double kMeterMargin = 12;

    ZBAnchorView* anchorViewForTransportView() const { return m_transport; }
    ZBAnchorView* anchorViewForToolbar() const { return m_toolbar; }
    ZBAnchorView* anchorViewForVUMeterLeft() const { return m_meterLeft; }
    ZBAnchorView* anchorViewForVUMeterRigh() const { return m_meterRight; }
    ZBAnchorView* anchorViewForWaveEditor() const { return m_waveEditor; }
    ZBAnchorView* anchorViewForEditController() const { return m_editController; }
    ZBAnchorView* anchorViewForEffectsController() const { return m_effectsController; }
    ZBAnchorView* anchorViewForHistoryController() const { return m_historyController; }
    ZBAnchorView* anchorViewForMarkerController() const { return m_markerController; }

    // Takes the window's menu bar into the top strip.
    void setMenuBar(QMenuBar* menuBar);
    QMenuBar* menuBar() const { return m_menuBar; }

protected:
    explicit ZBWaveEditorContentView(const QRectF& frame = {}, QWidget* parent = nullptr);
    friend class uip::View;

    void setup() override;
    void drawContent(uip::Canvas& canvas) override;

private:
    ZBAnchorView* makeAnchor();
    // Places the anchors for the present size; from then on they follow it by their masks.
    void layoutAnchors();

    QPointer<QMenuBar> m_menuBar;
    QPointer<ZBAnchorView> m_transport, m_toolbar, m_meterLeft, m_meterRight, m_waveEditor;
    QPointer<ZBAnchorView> m_editController, m_effectsController, m_historyController, m_markerController;
};
