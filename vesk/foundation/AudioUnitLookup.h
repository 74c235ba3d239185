// The plug-in lookups a scan that may be stopped, and a lookup of one plug-in, need beside
// AudioUnitUtils.h: the catalogue and the effects menu use them. Same threads as there.
#pragma once

#include "vesk/foundation/AudioUnitUtils.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vesk::utils::audio {

// One scan's result as one value: every effect and music effect with its name and maker (as
// audioUnitName and audioUnitManufactuerer give them), in the registry's order, and the folders of
// the bundles the scan could not read.
struct AudioUnitScan {
    struct Unit {
        AudioComponentDescription description;
        std::string name;
        std::string manufacturer;
    };
    std::vector<Unit> units;
    std::vector<std::string> unreadableBundles;
    // Which of the process's lists it is: a later one has a higher number.
    uint64_t generation = 0;
};
// Scans the installed plug-ins; given up (nullopt) once stop is asked for, between plug-ins. Only
// bundles changed since the catalogue was last remembered are read.
std::optional<AudioUnitScan> scanAudioUnits(std::stop_token stop);
// Told, on a thread of the plug-in layer, each new list a bundle a scan set aside makes when it
// settles later (its plug-ins added, or it among the unreadable ones); an empty handler tells none.
void setLaterAudioUnitScanHandler(std::function<void(AudioUnitScan)> handler);
// The units of scanAudioUnits, described only.
std::optional<std::vector<AudioComponentDescription>> enumerateAllAudioUnits(std::stop_token stop);
// The installed effect or music effect with that URI as the catalogue lists it, waiting for a scan
// when none lists it yet (so never on the main thread); none for an unknown URI. Reads no bundle
// in this process. `waiting` is told first when it waits for a scan, which a stop gives up where
// this call runs it.
std::optional<AudioComponentDescription> audioUnitWithURI(const std::string& uri, std::stop_token stop = {},
                                                          const std::function<void()>& waiting = {});

} // namespace vesk::utils::audio
