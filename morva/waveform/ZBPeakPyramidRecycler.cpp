/*
 * A shared pyramid carries a deleter that moves its buffers into the one spare slot, and the next
 * take empties that slot for refilling. The deleter holds the slot itself, not the recycler, so a
 * late release still finds it.
 */
#include "morva/waveform/ZBPeakPyramidRecycler.h"

#include <utility>

namespace {

size_t capacityOf(const ZBPeakPyramid& pyramid) {
    size_t peaks = 0;
    for (const ZBPeakLevel& level : pyramid)
        for (const auto& channel : level)
            peaks += channel.capacity();
    return peaks;
}

} // namespace

ZBPeakPyramidRecycler::ZBPeakPyramidRecycler() : m_spare(std::make_shared<Spare>()) {}

ZBSharedPeakPyramid ZBPeakPyramidRecycler::share(ZBPeakPyramid pyramid) {
    return std::shared_ptr<ZBPeakPyramid>(new ZBPeakPyramid(std::move(pyramid)),
                                          [spare = m_spare](ZBPeakPyramid* lent) {
                                              keep(*spare, std::move(*lent));
                                              delete lent;
                                          });
}

ZBPeakPyramid ZBPeakPyramidRecycler::take() {
    std::lock_guard lock(m_spare->lock);
    return std::exchange(m_spare->pyramid, {});
}

void ZBPeakPyramidRecycler::keep(Spare& spare, ZBPeakPyramid pyramid) {
    std::lock_guard lock(spare.lock);
    // The smaller pyramid ends up in the parameter, so its memory is freed after the lock is
    // released.
    if (capacityOf(pyramid) > capacityOf(spare.pyramid)) std::swap(spare.pyramid, pyramid);
}
