#include "vesk/devices/HardwareDeviceFactory.h"

#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/PlaybackDevice.h"

namespace vesk::devices {

AudioDeviceID HardwareDeviceFactory::defaultInputDeviceID() {
    return hardwareDefaultDeviceID(audio::Direction::Input);
}

AudioDeviceID HardwareDeviceFactory::defaultOutputDeviceID() {
    return hardwareDefaultDeviceID(audio::Direction::Output);
}

// The recording device is not built yet, so no input device can be made; an id that names no
// present device (kNoAudioDevice when there is no server) must keep answering this.
Result<std::shared_ptr<RecordingDevice>> HardwareDeviceFactory::makeInputDevice(AudioDeviceID,
                                                                                const AudioFormat&) {
    return noInputDeviceError();
}

// Made and initialised, never started: no stream is open on the sound server.
Result<std::shared_ptr<PlaybackDevice>> HardwareDeviceFactory::makeOutputDevice(AudioDeviceID id,
                                                                                const AudioFormat& format) {
    if (id == kNoAudioDevice) return noOutputDeviceError();
    auto device = std::make_shared<PlaybackDevice>();
    if (!device->initWithPlaybackDeviceDescription(
            PlaybackDeviceDescription::playbackDevice(format, format, id)))
        return device->lastError();
    return device;
}

} // namespace vesk::devices
