// A ring producer's link to its playback device (the audio players of both engine generations):
// the device's request for frames queues a refill on the producer's serial queue, its fill before
// a start runs one there and waits for it, and its report of played frames runs on the device
// queue. All hold the producer's state weakly and skip a state that is no longer valid, so none
// reaches a producer that is gone.
#pragma once

#include "platform/dispatch/Dispatch.h"
#include "vesk/foundation/Types.h"

#include <memory>

namespace vesk::producer {

// State has an atomic `valid`; refill runs on `queue`, played on the device queue.
template <typename Device, typename State>
void connect(Device& device, const std::shared_ptr<State>& state,
             const std::shared_ptr<dispatch::Queue>& queue, void (State::*refill)(Int64),
             void (State::*played)(Int64)) {
    const std::weak_ptr<State> weakState = state;
    const std::weak_ptr<dispatch::Queue> weakQueue = queue;
    device.OnNeedsNewData([weakState, weakQueue, refill](Int64 frames) {
        auto shared = weakState.lock();
        auto serial = weakQueue.lock();
        if (shared && serial && shared->valid.load())
            serial->async([shared = std::move(shared), refill, frames] { (shared.get()->*refill)(frames); });
    });
    device.OnFillBeforeStart([weakState, weakQueue, refill](Int64 frames) {
        auto shared = weakState.lock();
        auto serial = weakQueue.lock();
        if (shared && serial && shared->valid.load()) serial->sync([&] { (shared.get()->*refill)(frames); });
    });
    device.OnDidPlayFrames([weakState, played](Int64 frames) {
        if (auto shared = weakState.lock()) (shared.get()->*played)(frames);
    });
}

// Returns once no handler runs (the device's setters wait for a running one) and every refill
// already queued has finished. Either may be null.
template <typename Device> void disconnect(Device* device, dispatch::Queue* queue) {
    if (device) {
        device->OnNeedsNewData(nullptr);
        device->OnFillBeforeStart(nullptr);
        device->OnDidPlayFrames(nullptr);
    }
    if (queue) queue->sync([] {});
}

} // namespace vesk::producer
