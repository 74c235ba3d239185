// The whole document after edits, painted as the editor shows it: no column of a steady tone is
// left open or drawn taller than the tone.
#include "morva/waveform/tests/WaveColumnProbe.h"
#include "morva/waveform/tests/WaveControllerFixture.h"
#include "vesk/storage/AudioClip.h"

#include <cmath>
#include <numbers>

namespace wavetest {
namespace {

using vesk::Range;

class WholeZoom : public WaveControllerTest {
protected:
    // Twelve seconds of a stereo 441 Hz tone of amplitude 0.5.
    RevisionID tone() {
        const Int64 frames = 12 * 44100;
        auto session = m_document->beginEditingSession(m_initial, "Audio", true, "test");
        EXPECT_TRUE(session);
        vesk::SampleChunk chunk(2, std::vector<float>(static_cast<size_t>(frames)));
        for (size_t i = 0; i < chunk[0].size(); ++i)
            chunk[0][i] = chunk[1][i] =
                0.5f *
                static_cast<float>(std::sin(2 * std::numbers::pi * static_cast<double>(i % 100) / 100));
        auto clip = m_document->audioClip();
        EXPECT_TRUE(clip->writeSamples(m_document->audioClipRevisionIDByDocumentRevisionID(session.value()),
                                       0, chunk));
        EXPECT_TRUE(m_document->finishEditingSession(session.value(), ""));
        morva::test::pumpMainQueue();
        return session.value();
    }
};

// Cuts that leave 461,100 and 491,840 frames give 1,537 peaks in the whole-document level (its
// buckets truncate), whose bars fall on half pixels at this width; 44,100 leaves 1,538.
TEST_F(WholeZoom, ACutDocumentShowsNoColumnBeyondItsTone) {
    const RevisionID audio = tone();
    for (const Int64 cut : {Int64{68100}, Int64{37360}, Int64{44100}}) {
        SCOPED_TRACE(cut);
        bindController(audio, 800);
        finishGenerations();
        m_project->setSelections({vesk::Selection{Range(3 * 44100 + 17, cut)}});
        m_project->cut();
        finishGenerations();
        m_project->deselectAll();
        m_controller->tick();
        finishGenerations();
        ASSERT_EQ(m_view->representedRange(), Range(0, 12 * 44100 - cut));
        const QImage image = uitest::display(*m_view);
        EXPECT_EQ(columnsOutsideTheTone(*m_view, image, 0.5), "");
        if (cut == 68100) uitest::saveSnapshot(image, "whole-zoom-after-cut");
    }
}

} // namespace
} // namespace wavetest
