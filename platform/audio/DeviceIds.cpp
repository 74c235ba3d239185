#include "platform/audio/DeviceIds.h"

namespace audio {

DeviceID DeviceIds::idForUID(const std::string& uid) {
    std::lock_guard lock(m_mutex);
    auto [it, added] = m_ids.try_emplace(uid, static_cast<DeviceID>(m_uids.size() + 1));
    if (added) m_uids.push_back(uid);
    // Ids run from 1 and would need four billion devices to reach 0xFFFFFFFF.
    return it->second;
}

std::optional<std::string> DeviceIds::uidForID(DeviceID id) const {
    std::lock_guard lock(m_mutex);
    if (id == 0 || id > m_uids.size()) return std::nullopt;
    return m_uids[id - 1];
}

} // namespace audio
