// The process-wide catalogue of installed effect plug-ins. Made empty by the engine
// configuration; the plug-in layer fills it by a scan. Owned through vesk::g_AUCache; it takes no
// lock, so it is read only after its one scan has finished.
#pragma once

#include "vesk/foundation/Types.h"

#include <memory>
#include <string>
#include <vector>

namespace vesk {

struct AUCacheEntry {
    Int64 uid = -1;          // 1, 2, 3 ... in scan order, restarting with every scan
    std::string identifier;  // what the plug-in layer needs to instantiate the unit
    std::string name;
    std::string manufacturer;
};

class AUCache {
public:
    AUCache() = default;

    const std::vector<AUCacheEntry>& entries() const { return m_entries; }
    Int64 nextUID() const { return m_nextUID; }

protected:
    std::vector<AUCacheEntry> m_entries;
    Int64 m_nextUID = 1;
};

extern std::shared_ptr<AUCache> g_AUCache;

} // namespace vesk
