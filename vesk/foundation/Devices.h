// The process-wide input and output devices that the engine configuration chooses. The engine
// foundation knows devices only by name: whoever builds the real devices registers a
// DeviceFactory; until then the null factory answers "no device" and nothing aborts.
// Holders and factory are used on the main thread (start-up and the device selector).
#pragma once

#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <cstdint>
#include <memory>

namespace vesk {

class PlaybackDevice;
class RecordingDevice;

namespace devices {

using AudioDeviceID = uint32_t;
// The id that names no device.
inline constexpr AudioDeviceID kNoAudioDevice = 0xFFFFFFFF;

// Makes devices for the engine. Registered once by the device layer, held by the engine for the
// rest of the process; called on the main thread.
class DeviceFactory {
public:
    virtual ~DeviceFactory() = default;
    virtual AudioDeviceID defaultInputDeviceID() = 0;
    virtual AudioDeviceID defaultOutputDeviceID() = 0;
    // A new device for the id, initialised with the format, or the device's error.
    virtual Result<std::shared_ptr<RecordingDevice>> makeInputDevice(AudioDeviceID id,
                                                                     const AudioFormat& format) = 0;
    virtual Result<std::shared_ptr<PlaybackDevice>> makeOutputDevice(AudioDeviceID id,
                                                                     const AudioFormat& format) = 0;
    // Whether the defaults and the making may wait for an answer (a sound server's), so that a
    // thread which must not wait asks them on another.
    virtual bool mayWait() const { return false; }
};

// The engine's error when no device of that direction is there to be made.
pxo::Error noInputDeviceError();
pxo::Error noOutputDeviceError();

// Installs the factory; nullptr puts the null factory back.
void setDeviceFactory(std::shared_ptr<DeviceFactory> factory);

AudioDeviceID defaultInputDeviceID();
AudioDeviceID defaultOutputDeviceID();
// The installed factory's answer.
bool choosingMayWait();

// Makes the process-wide device for the id (44.1 kHz, 2 channels, 4 bytes). On failure the
// holder is emptied and the device's error is moved into error.
bool createInputDevice(AudioDeviceID id, pxo::Error& error);
bool createOutputDevice(AudioDeviceID id, pxo::Error& error);

// The holders, with a warning when empty.
std::shared_ptr<RecordingDevice> inputDevice();
std::shared_ptr<PlaybackDevice> outputDevice();

extern std::shared_ptr<RecordingDevice> g_inputDevice;
extern std::shared_ptr<PlaybackDevice> g_outputDevice;

} // namespace devices
} // namespace vesk
