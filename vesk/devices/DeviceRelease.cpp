#include "vesk/devices/DeviceRelease.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/PendingBlocks.h"
#include "vesk/devices/RecordingDevice.h"

namespace vesk::devices {

namespace {

// Kept to the end of the process, as its queue may still be running then.
struct Releases {
    std::shared_ptr<dispatch::Queue> queue = dispatch::makeSerialQueue("org.morva.vesk.device_release");
    dispatch::PendingBlocks pending;
};

Releases& releases() {
    static auto* shared = new Releases;
    return *shared;
}

} // namespace

void stopAndReleaseElsewhere(std::shared_ptr<RecordingDevice> device) {
    if (!device) return;
    Releases& shared = releases();
    shared.pending.async(*shared.queue, [device = std::move(device)]() mutable {
        (void)device->stop();
        device.reset(); // here, not wherever the block happens to be destroyed
    });
}

void waitForDeviceReleases() {
    (void)releases().pending.waitUntilNone();
}

} // namespace vesk::devices
