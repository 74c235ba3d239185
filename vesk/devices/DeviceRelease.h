// Inputs let go away from the thread that drops them: stopping a capture stream and freeing its
// device joins their threads and, on a sound server, tears down its connection, which the main
// thread never waits for. A queue of its own stops and frees them in the order given; the
// program's end waits for it, so no stream outlives the program. Any thread.
#pragma once

#include <memory>

namespace vesk {

class RecordingDevice;

namespace devices {

// Stops the device (one standing by lets its server go) and frees it there, unless another
// holder still keeps it.
void stopAndReleaseElsewhere(std::shared_ptr<RecordingDevice> device);

// Returns once every device handed over so far has been stopped and let go.
void waitForDeviceReleases();

} // namespace devices
} // namespace vesk
