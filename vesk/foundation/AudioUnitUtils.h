// Looking up the installed effect plug-ins (LV2, through the plug-in layer). Callable from any
// thread but the render thread. The catalogue's enumeration reads the installed plug-ins afresh;
// names, makers and the sandbox-safe list come from the latest reading.
#pragma once

#include "vesk/foundation/Types.h"

#include <string>
#include <vector>

namespace vesk {

// An effect takes audio in and gives audio out; a music effect also takes MIDI or other events.
enum class AudioComponentType { Effect, MusicEffect };

// Names one installed effect plug-in: its URI is the stable id, the rest describes it.
struct AudioComponentDescription {
    std::string uri;
    AudioComponentType type = AudioComponentType::Effect;
    Int32 audioInputs = 0;  // channels of the main input
    Int32 audioOutputs = 0; // channels of the main output

    bool operator==(const AudioComponentDescription&) const = default;
};

} // namespace vesk

namespace vesk::utils::audio {

// What a plug-in without a name or maker is called.
inline constexpr const char* kUnknownName = "Unknown";

// The plug-in's name, trimmed; "Unknown" when it has none, "Not Found!" for an unknown URI.
std::string audioUnitName(const AudioComponentDescription& description);
// The plug-in's maker (its author, else its project), trimmed; "Unknown" and "Not Found!" likewise.
std::string audioUnitManufactuerer(const AudioComponentDescription& description);
// The effects (not music effects) whose required features the host provides, in the registry's
// order, as the latest reading described them (one is made only when none was).
std::vector<AudioComponentDescription> enumerateSandboxSafeAudioUnits();
// Every effect and music effect, in the registry's order.
std::vector<AudioComponentDescription> enumerateAllAudioUnits();

} // namespace vesk::utils::audio
