/*
 * Holds the current input and output device and makes new ones through a replaceable factory. A
 * create call asks the factory for a device and hands the result to install(), which either makes
 * it current or clears the current one and reports the error. Until a factory is set, a null one
 * stands in that offers no devices, so callers need no special case.
 */
#include "vesk/foundation/Devices.h"

#include "vesk/foundation/Log.h"

namespace vesk::devices {

// Shared ownership: a caller that took a device from inputDevice() or outputDevice() keeps it
// alive after another has replaced it here.
std::shared_ptr<RecordingDevice> g_inputDevice;
std::shared_ptr<PlaybackDevice> g_outputDevice;

namespace {

// A machine without sound hardware, or a build without the device layer.
class NullDeviceFactory final : public DeviceFactory {
public:
    AudioDeviceID defaultInputDeviceID() override { return kNoAudioDevice; }
    AudioDeviceID defaultOutputDeviceID() override { return kNoAudioDevice; }
    // Fails for every id, even one that a caller remembered from another factory.
    Result<std::shared_ptr<RecordingDevice>> makeInputDevice(AudioDeviceID, const AudioFormat&) override {
        return noInputDeviceError();
    }
    Result<std::shared_ptr<PlaybackDevice>> makeOutputDevice(AudioDeviceID, const AudioFormat&) override {
        return noOutputDeviceError();
    }
};

// Built on first use, so it is ready even for a call made during static initialisation. It is
// returned by reference so that setDeviceFactory() can replace it, and it never holds null.
std::shared_ptr<DeviceFactory>& factory() {
    static std::shared_ptr<DeviceFactory> current = std::make_shared<NullDeviceFactory>();
    return current;
}

// The new device has already been made when this runs, so the old one is let go only afterwards.
// On failure the old one is dropped too, which agrees with the "none" that the configuration then
// records. error is left untouched on success.
template <typename Device>
bool install(Result<std::shared_ptr<Device>> made, std::shared_ptr<Device>& holder, pxo::Error& error) {
    if (made && made.value()) {
        holder = std::move(made.value());
        return true;
    }
    holder.reset();
    // A result can succeed and still hold a null pointer; it then has no error to pass on, so one
    // is made here.
    error = made.has_error() ? made.error() : PXO_ERROR(1, "The device layer made no device.");
    return false;
}

} // namespace

// The machine's or the sound server's doing: told in words, never as a fault of the program.
pxo::Error noInputDeviceError() {
    return PXO_ERROR(1, "No audio input device is available.")
        .because(pxo::Cause::OtherProcess,
                 "Morva finds no sound input: the sound server offers no input device, or it is not running.",
                 "Connect or turn on a microphone or another input, or start the sound server, then try "
                 "again. The document is as it was.");
}
pxo::Error noOutputDeviceError() {
    return PXO_ERROR(1, "No audio output device is available.")
        .because(pxo::Cause::OtherProcess,
                 "Morva finds no sound output: the sound server offers no output device, or it is not "
                 "running.",
                 "Connect or turn on an output device, or start the sound server, then try again. The "
                 "document is as it was.");
}

void setDeviceFactory(std::shared_ptr<DeviceFactory> newFactory) {
    // Null brings back the factory without devices. Devices already made stay current; only later
    // calls use the new factory.
    factory() = newFactory ? std::move(newFactory) : std::make_shared<NullDeviceFactory>();
}

bool choosingMayWait() {
    return factory()->mayWait();
}

AudioDeviceID defaultInputDeviceID() {
    return factory()->defaultInputDeviceID();
}
AudioDeviceID defaultOutputDeviceID() {
    return factory()->defaultOutputDeviceID();
}

bool createInputDevice(AudioDeviceID id, pxo::Error& error) {
    // The format requested is the same for every id.
    return install(factory()->makeInputDevice(id, formats::k44Khz32BitStereo), g_inputDevice, error);
}

bool createOutputDevice(AudioDeviceID id, pxo::Error& error) {
    return install(factory()->makeOutputDevice(id, formats::k44Khz32BitStereo), g_outputDevice, error);
}

std::shared_ptr<RecordingDevice> inputDevice() {
    // The warning does not stop the call: null is still returned, so the caller has to check.
    if (!g_inputDevice) VESK_WARN("g_inputDevice is nullptr!!!!");
    return g_inputDevice;
}

std::shared_ptr<PlaybackDevice> outputDevice() {
    if (!g_outputDevice) VESK_WARN("g_outputDevice is nullptr!!!!");
    return g_outputDevice;
}

} // namespace vesk::devices
