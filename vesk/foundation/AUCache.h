// The process-wide catalogue of installed effect plug-ins. Made empty by the engine
// configuration and filled by a scan. Owned through vesk::g_AUCache; it takes no lock, so it is
// read only after its one scan has finished (a scan rebuilds the list in place).
#pragma once

#include "vesk/foundation/AudioUnitUtils.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <memory>
#include <string>
#include <vector>

namespace vesk {

struct AUCacheEntry {
    Int64 uid = -1; // 1, 2, 3 ... in scan order, restarting with every scan
    AudioComponentDescription description;
    std::string name;
    std::string manufacturer;
};

class AUCache {
public:
    AUCache();

    // No pool is kept on disk: always an empty list, nothing is read.
    static std::vector<AUCacheEntry> loadPoolFromFile(const Path& path);

    // Rebuilds the list from the installed effects, numbering them from 1 again.
    void scanSystemForAUs();
    // The distinct manufacturers, sorted byte-wise.
    std::vector<std::string> manufacturers() const;
    // Copies of that manufacturer's entries (matched byte for byte), sorted byte-wise by name.
    std::vector<AUCacheEntry> entriesForManufacturer(const std::string& manufacturer) const;
    // The entry with that id; no value (and an empty error) when there is none.
    pxo::optional<AUCacheEntry> entryByUID(Int64 uid) const;

    const std::vector<AUCacheEntry>& entries() const { return m_entries; }
    Int64 nextUID() const { return m_nextUID; }

private:
    std::vector<AUCacheEntry> m_entries;
    Int64 m_nextUID = 1;
};

extern std::shared_ptr<AUCache> g_AUCache;

} // namespace vesk
