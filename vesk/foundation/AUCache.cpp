#include "vesk/foundation/AUCache.h"

#include "vesk/foundation/AudioUnitLookup.h"

#include <algorithm>

namespace vesk {

std::shared_ptr<AUCache> g_AUCache;

// The pool is always empty, so the first id stays 1.
AUCache::AUCache() : m_entries(std::make_shared<const Listing>(loadPoolFromFile(Path("/tmp/cache.dat")))) {}

std::vector<AUCacheEntry> AUCache::loadPoolFromFile(const Path&) {
    return {};
}

std::shared_ptr<const AUCache::Listing> AUCache::listing() const {
    std::lock_guard lock(m_mutex);
    return m_entries;
}

bool AUCache::scanSystemForAUs(std::stop_token stop) {
    std::lock_guard scanning(m_scanMutex);
    // One value: another scan meanwhile cannot mix its names or marks into this list.
    auto scan = utils::audio::scanAudioUnits(stop);
    if (!scan) return false;
    // A bundle set aside may have settled, and its list been taken, before this scan's.
    (void)takeScan(std::move(*scan));
    return true;
}

bool AUCache::takeScan(utils::audio::AudioUnitScan scan) {
    auto entries = std::make_shared<Listing>();
    Int64 uid = 1;
    for (auto& unit : scan.units)
        entries->push_back(
            {uid++, std::move(unit.description), std::move(unit.name), std::move(unit.manufacturer)});
    std::shared_ptr<const Listing> replaced = std::move(entries);
    {
        std::lock_guard lock(m_mutex);
        if (scan.generation < m_generation) return false;
        std::swap(m_entries, replaced);
        m_unreadable = std::move(scan.unreadableBundles);
        m_generation = scan.generation;
    }
    return true; // the old list goes here, outside the lock
}

uint64_t AUCache::generation() const {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

Int64 AUCache::nextUID() const {
    // Ids run from 1 without a gap, so the next one follows the list's length.
    return static_cast<Int64>(listing()->size()) + 1;
}

std::vector<std::string> AUCache::manufacturers() const {
    const auto entries = listing();
    std::vector<std::string> names;
    for (const auto& entry : *entries)
        names.push_back(entry.manufacturer);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // A maker of no name is none of the makers a person looks for.
    std::stable_partition(names.begin(), names.end(),
                          [](const std::string& name) { return name != utils::audio::kUnknownName; });
    return names;
}

std::vector<std::string> AUCache::unreadableBundles() const {
    std::lock_guard lock(m_mutex);
    return m_unreadable;
}

std::vector<AUCacheEntry> AUCache::entriesForManufacturer(const std::string& manufacturer) const {
    const auto all = listing();
    std::vector<AUCacheEntry> entries;
    std::copy_if(all->begin(), all->end(), std::back_inserter(entries),
                 [&](const AUCacheEntry& entry) { return entry.manufacturer == manufacturer; });
    std::sort(entries.begin(), entries.end(),
              [](const AUCacheEntry& a, const AUCacheEntry& b) { return a.name < b.name; });
    return entries;
}

pxo::optional<AUCacheEntry> AUCache::entryByUID(Int64 uid) const {
    const auto entries = listing();
    const auto found = std::find_if(entries->begin(), entries->end(),
                                    [&](const AUCacheEntry& entry) { return entry.uid == uid; });
    if (found == entries->end()) return pxo::Error();
    return *found;
}

} // namespace vesk
