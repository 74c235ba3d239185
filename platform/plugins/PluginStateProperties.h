// A plug-in's own state (state:interface) taken out of an instance and put back into it or into
// another instance of the same plug-in: properties keyed by URI, so they travel between instances
// whose URID maps differ. Files are kept by their absolute paths (the host gives state:mapPath and
// state:freePath with identity mappings). A save may run beside run() (the LV2 state rules allow
// it); a restore must not.
#pragma once

#include <lilv/lilv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plugins {

class HostFeatures;

struct StateProperty {
    std::string key;  // URI
    std::string type; // URI
    uint32_t flags = 0;
    std::vector<uint8_t> value; // an atom:URID value is kept as its URI
};
using StateProperties = std::vector<StateProperty>;

// None when the plug-in keeps no state of its own or fails to save it.
std::optional<StateProperties> saveStateProperties(LilvInstance* instance, HostFeatures& features);
// False when the plug-in keeps no state of its own or refuses the properties.
bool restoreStateProperties(LilvInstance* instance, HostFeatures& features,
                            const StateProperties& properties);

} // namespace plugins
