/*
 * Numbers URIs from 1 through a hashed slot array and turns ids back through a second array. Both
 * point into one deque that only grows, so returned strings last as long as the table.
 */
#include "platform/plugins/UridTable.h"

#include <functional>
#include <string_view>

namespace plugins {

const UridTable::Entry* UridTable::find(const char* uri, size_t& slot) const {
    slot = std::hash<std::string_view>{}(uri) & (kSlots - 1);
    // Ends because at most 3072 entries leave free slots among the 4096; the mask wraps slot 4095
    // to 0.
    for (;; slot = (slot + 1) & (kSlots - 1)) {
        // Published whole by the release store that put it there.
        const Entry* entry = m_slots[slot].load(std::memory_order_acquire);
        if (!entry || entry->uri == uri) return entry;
    }
}

LV2_URID UridTable::map(const char* uri) {
    if (!uri) return 0;
    size_t slot = 0;
    if (const Entry* known = find(uri, slot)) return known->id;
    std::lock_guard lock(m_addMutex);
    // Added meanwhile by another thread, perhaps.
    if (const Entry* known = find(uri, slot)) return known->id;
    if (m_entries.size() == kCapacity) return 0;
    const Entry& added = m_entries.emplace_back(Entry{uri, static_cast<LV2_URID>(m_entries.size() + 1)});
    m_byId[added.id - 1].store(&added, std::memory_order_release);
    // Stored after m_byId, so a thread that finds the id here without the lock can already unmap
    // it.
    m_slots[slot].store(&added, std::memory_order_release);
    return added.id;
}

const char* UridTable::unmap(LV2_URID id) const {
    if (id < 1 || id > kCapacity) return nullptr;
    const Entry* entry = m_byId[id - 1].load(std::memory_order_acquire);
    return entry ? entry->uri.c_str() : nullptr;
}

} // namespace plugins
