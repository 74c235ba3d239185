#pragma once
// The overview strip under test: a strip that shows its layers to the test, a delegate that writes
// down the ranges it is sent, real Qt mouse and wheel events in the strip's y-up coordinates, a
// made-up envelope, a render queue that holds the envelope's renders until the test runs them,
// and the overview controller beside the waveform controller on a real project.

#include "morva/waveform/ZBMiniMapController.h"
#include "morva/waveform/ZBMiniMapView.h"
#include "morva/waveform/tests/WaveControllerFixture.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "testsupport/TempDir.h"

#include <QPointF>
#include <QRectF>

#include <deque>
#include <memory>
#include <vector>

namespace wavetest {

class TestMiniMapView : public ZBMiniMapView {
public:
    QRectF boxLayerFrame() const { return m_displayRangeBackgroundLayer->frame(); }
    QRectF boxLayerPresentationFrame() const { return m_displayRangeBackgroundLayer->presentationFrame(); }
    QRectF cursorLayerFrame() const { return m_cursorLayer->frame(); }
    // Differs from the frame while the cursor slides.
    QRectF cursorLayerPresentationFrame() const { return m_cursorLayer->presentationFrame(); }
    bool boxHidden() const { return m_displayRangeBackgroundLayer->isHidden(); }
    bool cursorHidden() const { return m_cursorLayer->isHidden(); }
    bool waveNeedsDisplay() const { return m_waveLayer->needsDisplay(); }

protected:
    using ZBMiniMapView::ZBMiniMapView;
    friend class uip::View;
};

struct Report {
    vesk::Range range;
    bool isFinal = false;
};

class RecordingMiniMapDelegate : public ZBMiniMapViewDelegate {
public:
    void miniMapDidChangeDisplayRangeIsFinalSelection(ZBMiniMapView&, const vesk::Range& range,
                                                      bool isFinalSelection) override {
        reports.push_back({range, isFinalSelection});
    }
    std::vector<Report> reports;
};

// Per channel, `columns` magnitudes of the made-up tone's swell over a document of `seconds`.
ZBMiniMapView::Envelope envelope(int channels, int columns, double seconds);

// Real Qt events sent to the view at points of its y-up bounds.
void press(ZBMiniMapView& view, double x);
void drag(ZBMiniMapView& view, double x);
void release(ZBMiniMapView& view, double x);
void wheel(ZBMiniMapView& view, double dx, double dy, Qt::ScrollPhase phase = Qt::NoScrollPhase);

// Holds every block until the test runs it, in the order the test chooses.
class HeldQueue : public dispatch::Queue {
public:
    void async(dispatch::Block block) override { m_blocks.push_back(std::move(block)); }
    std::string label() const override { return "held"; }
    size_t size() const { return m_blocks.size(); }
    void runFirst();
    void runLast();
    void runAll();

private:
    std::deque<dispatch::Block> m_blocks;
};

// Both controllers on a project, made, configured and ticked in the editor window's order.
class MiniMapControllerTest : public WaveControllerTest {
protected:
    static constexpr Int64 kLength = 100000;

    void SetUp() override;
    void TearDown() override;

    // The overview controller first, configured after the waveform's; the views are made at the
    // frames inside `parent` (owned by the test without one). Renders wait in m_renders unless
    // `realQueue`.
    void bindBoth(RevisionID revision, bool realQueue = false, QWidget* parent = nullptr,
                  const QRectF& stripFrame = QRectF(0, 0, 400, 40),
                  const QRectF& waveFrame = QRectF(0, 0, 800, 300));
    // A bound document of kLength frames with its first envelope shown and the box on the visible
    // range.
    RevisionID showDocument();
    void finishRenders();
    void tickBoth();
    // Lets every animation end.
    static void settle();
    bool cursorSlides() const;

    std::shared_ptr<HeldQueue> m_renders = std::make_shared<HeldQueue>();
    // The overview controller's own store, kept away from the user's settings.
    testsupport::TempDir m_configFolder;
    foundation::UserDefaults m_defaults{m_configFolder / "Morva.plist"};
    std::unique_ptr<TestMiniMapView> m_miniMapView;
    std::shared_ptr<ZBMiniMapController> m_miniMap;
};

} // namespace wavetest
