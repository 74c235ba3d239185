// The process-wide catalogue of installed effect plug-ins. Made empty by the engine
// configuration and filled by a scan. Owned through vesk::g_AUCache, which only the main thread
// reads or replaces; a scan on a worker holds the catalogue it fills. Any thread may read a
// catalogue while another scans it: a scan builds its list aside and swaps it in whole, so a
// reader sees the list before the scan or after it, never a list being rebuilt, and scans of one
// catalogue run one at a time.
#pragma once

#include "vesk/foundation/AudioUnitLookup.h"
#include "vesk/foundation/AudioUnitUtils.h"
#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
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

    // Rebuilds the list from the installed effects, numbering them from 1 again. A scan stopped
    // (between plug-ins) leaves the list as it was and returns false.
    bool scanSystemForAUs(std::stop_token stop = {});
    // Takes a list made since the one it holds (a bundle a scan set aside that settled later),
    // numbered from 1 again; false, the list unchanged, for an older one. Does not wait for a scan.
    bool takeScan(utils::audio::AudioUnitScan scan);
    // The distinct manufacturers, sorted byte-wise but for the unknown one, last.
    std::vector<std::string> manufacturers() const;
    // Copies of that manufacturer's entries (matched byte for byte), sorted byte-wise by name.
    std::vector<AUCacheEntry> entriesForManufacturer(const std::string& manufacturer) const;
    // The entry with that id; no value (and an empty error) when there is none.
    pxo::optional<AUCacheEntry> entryByUID(Int64 uid) const;

    // A copy of the list as the latest scan left it.
    std::vector<AUCacheEntry> entries() const { return *listing(); }
    // The folders of the plug-in bundles the latest scan could not read, in path order.
    std::vector<std::string> unreadableBundles() const;
    Int64 nextUID() const;
    // The number of the list it holds (AudioUnitScan::generation); 0 before any.
    uint64_t generation() const;

private:
    using Listing = std::vector<AUCacheEntry>;
    std::shared_ptr<const Listing> listing() const;

    std::mutex m_scanMutex;     // one scan at a time
    mutable std::mutex m_mutex; // guards m_entries (the pointer, never the list it names), m_unreadable,
                                // m_generation
    std::shared_ptr<const Listing> m_entries;
    std::vector<std::string> m_unreadable;
    uint64_t m_generation = 0;
};

extern std::shared_ptr<AUCache> g_AUCache;

} // namespace vesk
