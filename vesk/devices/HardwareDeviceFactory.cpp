#include "vesk/devices/HardwareDeviceFactory.h"

#include "vesk/devices/AudioDeviceCatalogue.h"

namespace vesk::devices {

AudioDeviceID HardwareDeviceFactory::defaultInputDeviceID() {
    return hardwareDefaultDeviceID(audio::Direction::Input);
}

AudioDeviceID HardwareDeviceFactory::defaultOutputDeviceID() {
    return hardwareDefaultDeviceID(audio::Direction::Output);
}

// The recording and playback devices are not built yet, so no device can be made; an id that
// names no present device (kNoAudioDevice when there is no server) must keep answering this.
Result<std::shared_ptr<RecordingDevice>> HardwareDeviceFactory::makeInputDevice(AudioDeviceID,
                                                                                const AudioFormat&) {
    return noInputDeviceError();
}

Result<std::shared_ptr<PlaybackDevice>> HardwareDeviceFactory::makeOutputDevice(AudioDeviceID,
                                                                                const AudioFormat&) {
    return noOutputDeviceError();
}

} // namespace vesk::devices
