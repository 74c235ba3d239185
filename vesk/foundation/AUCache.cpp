#include "vesk/foundation/AUCache.h"

#include <algorithm>

namespace vesk {

std::shared_ptr<AUCache> g_AUCache;

// The pool is always empty, so the first id stays 1.
AUCache::AUCache() : m_entries(loadPoolFromFile(Path("/tmp/cache.dat"))) {}

std::vector<AUCacheEntry> AUCache::loadPoolFromFile(const Path&) {
    return {};
}

void AUCache::scanSystemForAUs() {
    m_entries.clear();
    m_nextUID = 1;
    for (auto& description : utils::audio::enumerateAllAudioUnits()) {
        std::string name = utils::audio::audioUnitName(description);
        std::string manufacturer = utils::audio::audioUnitManufactuerer(description);
        m_entries.push_back({m_nextUID++, std::move(description), std::move(name), std::move(manufacturer)});
    }
}

std::vector<std::string> AUCache::manufacturers() const {
    std::vector<std::string> names;
    for (const auto& entry : m_entries)
        names.push_back(entry.manufacturer);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<AUCacheEntry> AUCache::entriesForManufacturer(const std::string& manufacturer) const {
    std::vector<AUCacheEntry> entries;
    std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(entries),
                 [&](const AUCacheEntry& entry) { return entry.manufacturer == manufacturer; });
    std::sort(entries.begin(), entries.end(),
              [](const AUCacheEntry& a, const AUCacheEntry& b) { return a.name < b.name; });
    return entries;
}

pxo::optional<AUCacheEntry> AUCache::entryByUID(Int64 uid) const {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const AUCacheEntry& entry) { return entry.uid == uid; });
    if (found == m_entries.end()) return pxo::Error();
    return *found;
}

} // namespace vesk
