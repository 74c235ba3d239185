// The URIs an instance's plug-in has mapped and their ids (URID map and unmap). Plug-ins may map
// in their render, so a URI already mapped and any id are looked up without a lock; only a URI
// new to the table takes one, to add it. Any thread.
#pragma once

#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace plugins {

class UridTable {
public:
    // Far beyond what a plug-in maps; a URI beyond it maps to 0, the URID map's failure.
    static constexpr size_t kCapacity = 3072;

    // The URI's id, made when it is new; 0 for no URI.
    LV2_URID map(const char* uri);
    // The URI of the id; null for an id never given.
    const char* unmap(LV2_URID id) const;

private:
    struct Entry {
        std::string uri;
        LV2_URID id;
    };
    // Open addressing, filled to three quarters at most.
    static constexpr size_t kSlots = 4096;

    // The entry of the URI, or of the free slot where it would go.
    const Entry* find(const char* uri, size_t& slot) const;

    std::array<std::atomic<const Entry*>, kSlots> m_slots{};
    std::array<std::atomic<const Entry*>, kCapacity> m_byId{}; // id n at n - 1
    std::mutex m_addMutex;
    std::deque<Entry> m_entries; // keeps every entry in place
};

} // namespace plugins
