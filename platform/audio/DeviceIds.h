// Gives device ids per UID for the process, so a device that goes and comes back keeps its id.
// Thread-safe.
#pragma once

#include "platform/audio/AudioHardware.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace audio {

class DeviceIds {
public:
    // The UID's id, given now if the UID is new.
    DeviceID idForUID(const std::string& uid);
    // The UID that was given the id.
    std::optional<std::string> uidForID(DeviceID id) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, DeviceID> m_ids;
    std::vector<std::string> m_uids; // m_uids[id - 1] was given id
};

} // namespace audio
