#pragma once
// A waveform controller on a real project and document in a temporary bundle, driving a real view
// offscreen; the main queue is pumped by hand and the transport is scripted.
#include "morva/project/tests/ProjectFixture.h"
#include "morva/project/tests/ScriptedTransport.h"
#include "morva/waveform/ZBWaveViewController.h"
#include "morva/waveform/tests/WaveViewFixture.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>

namespace wavetest {

class WaveControllerTest : public morva::test::ProjectTest {
protected:
    using RevisionID = morva::test::RevisionID;
    using Int64 = vesk::Int64;

    void SetUp() override;
    void TearDown() override;

    // Binds the project to the revision, makes a view of the width and a controller for both,
    // and configures the controller as the editor window does (its generation is not waited for).
    void bindController(RevisionID revision, double viewWidth = 800);
    // Pumps the main queue until no pyramid generation runs.
    void finishGenerations();
    // The pyramid renderWaveFormEx gives for the revision at the width class.
    ZBPeakPyramid expectedPyramid(RevisionID revision, Int64 width) const;
    vesk::Path peaksFolder() const { return m_document->path().pathByAppendingPathComponent("peaks"); }

    int m_starts = 0;
    int m_ends = 0;
    morva::test::ScriptedTransport* m_transport = nullptr;
    std::unique_ptr<TestWaveView> m_view;
    std::shared_ptr<ZBWaveViewController> m_controller;

private:
    foundation::NotificationCenter::Observer m_startObserver;
    foundation::NotificationCenter::Observer m_endObserver;
};

} // namespace wavetest
