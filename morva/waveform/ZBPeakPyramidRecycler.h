#pragma once
// Lends the memory of pyramids the view has let go of to the next cached pyramid read, so that
// showing a cached revision (undo, redo) fills pages the process has touched already: each fresh
// page costs a fault, and the faults of one stereo pyramid cost a whole frame or more.
// Any thread may share, take or give back; the spare is guarded by a lock held for nothing else.

#include "morva/waveform/ZBWavePeakPyramid.h"

#include <memory>
#include <mutex>

class ZBPeakPyramidRecycler {
public:
    ZBPeakPyramidRecycler();

    // Fills a recycled pyramid (or an empty one when none is spare) with fill(pyramid) and shares
    // it; nullptr, the buffers kept, when fill answers false.
    template <class Fill> ZBSharedPeakPyramid filled(Fill&& fill) {
        ZBPeakPyramid pyramid = take();
        if (!fill(pyramid)) {
            giveBack(std::move(pyramid));
            return nullptr;
        }
        return share(std::move(pyramid));
    }
    // Shares pyramid; its buffers come back here when its last holder lets it go.
    ZBSharedPeakPyramid share(ZBPeakPyramid pyramid);
    // Fills the spare (or new buffers when none is kept) with fill(buffers) and keeps it; for a
    // worker, so that the first cached read on the main thread finds buffers ready.
    template <class Fill> void prepareSpare(Fill&& fill) {
        ZBPeakPyramid pyramid = take();
        (void)fill(pyramid);
        giveBack(std::move(pyramid));
    }

private:
    struct Spare {
        std::mutex lock;
        ZBPeakPyramid pyramid;
    };
    ZBPeakPyramid take();
    // Keeps the larger of pyramid and the spare; only one spare is kept.
    static void keep(Spare& spare, ZBPeakPyramid pyramid);
    void giveBack(ZBPeakPyramid pyramid) { keep(*m_spare, std::move(pyramid)); }

    // Shared with the deleters of the pyramids lent out, which may outlive the recycler.
    std::shared_ptr<Spare> m_spare;
};
