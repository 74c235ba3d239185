// The device factory the application registers at start-up (vesk::devices::setDeviceFactory):
// its defaults are the hardware's, and it makes the process-wide devices for ids the catalogue
// lists. Called on the main thread, like the engine's device seam.
// Each maker answers the engine's "no device" error for the id that names no device or no present
// one, else the device's own error.
#pragma once

#include "vesk/foundation/Devices.h"

namespace vesk::devices {

class HardwareDeviceFactory final : public DeviceFactory {
public:
    AudioDeviceID defaultInputDeviceID() override;
    AudioDeviceID defaultOutputDeviceID() override;
    Result<std::shared_ptr<RecordingDevice>> makeInputDevice(AudioDeviceID id,
                                                             const AudioFormat& format) override;
    Result<std::shared_ptr<PlaybackDevice>> makeOutputDevice(AudioDeviceID id,
                                                             const AudioFormat& format) override;
    // The sound server's backend may: a busy or silent server answers late or not at all.
    bool mayWait() const override;
};

} // namespace vesk::devices
