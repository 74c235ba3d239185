#include "vesk/devices/DeviceRelease.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/devices/RecordingDevice.h"

#include <condition_variable>
#include <mutex>

namespace vesk::devices {

namespace {

// Kept to the end of the process, as its queue may still be running then.
struct Releases {
    std::shared_ptr<dispatch::Queue> queue = dispatch::makeSerialQueue("org.morva.vesk.device_release");
    std::mutex lock;
    std::condition_variable done;
    int pending = 0;
};

Releases& releases() {
    static auto* shared = new Releases;
    return *shared;
}

} // namespace

void stopAndReleaseElsewhere(std::shared_ptr<RecordingDevice> device) {
    if (!device) return;
    Releases& shared = releases();
    {
        std::lock_guard lock(shared.lock);
        ++shared.pending;
    }
    shared.queue->async([device = std::move(device)]() mutable {
        (void)device->stop();
        device.reset(); // here, not wherever the block happens to be destroyed
        Releases& shared = releases();
        std::lock_guard lock(shared.lock);
        --shared.pending;
        shared.done.notify_all();
    });
}

void waitForDeviceReleases() {
    Releases& shared = releases();
    std::unique_lock lock(shared.lock);
    shared.done.wait(lock, [&] { return shared.pending == 0; });
}

} // namespace vesk::devices
