#include "vesk/devices/HardwareDeviceFactory.h"

#include "vesk/devices/AudioDeviceCatalogue.h"
#include "vesk/devices/PlaybackDevice.h"
#include "vesk/devices/RecordingDevice.h"

namespace vesk::devices {

bool HardwareDeviceFactory::mayWait() const {
    return audio::currentBackend()->mayWaitForAnswers();
}

AudioDeviceID HardwareDeviceFactory::defaultInputDeviceID() {
    return hardwareDefaultDeviceID(audio::Direction::Input);
}

AudioDeviceID HardwareDeviceFactory::defaultOutputDeviceID() {
    return hardwareDefaultDeviceID(audio::Direction::Output);
}

namespace {

// An id that names no present device is the same as none.
pxo::Error makeError(const pxo::Error& failure, pxo::Error (*noDeviceError)()) {
    return failure.code == audio::kNoDevice ? noDeviceError() : failure;
}

} // namespace

// Made and initialised, never started: no capture stream is open on the sound server.
Result<std::shared_ptr<RecordingDevice>> HardwareDeviceFactory::makeInputDevice(AudioDeviceID id,
                                                                                const AudioFormat& format) {
    if (id == kNoAudioDevice) return noInputDeviceError();
    auto device = std::make_shared<RecordingDevice>();
    if (!device->initWithRecordingDeviceDescription(RecordingDeviceDescription::recordingDevice(format, id)))
        return makeError(device->lastError(), noInputDeviceError);
    return device;
}

// Made and initialised, never started: no stream is open on the sound server.
Result<std::shared_ptr<PlaybackDevice>> HardwareDeviceFactory::makeOutputDevice(AudioDeviceID id,
                                                                                const AudioFormat& format) {
    if (id == kNoAudioDevice) return noOutputDeviceError();
    auto device = std::make_shared<PlaybackDevice>();
    if (!device->initWithPlaybackDeviceDescription(
            PlaybackDeviceDescription::playbackDevice(format, format, id)))
        return makeError(device->lastError(), noOutputDeviceError);
    return device;
}

} // namespace vesk::devices
