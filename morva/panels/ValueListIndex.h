// Which entry of a fixed list a panel's pop-up preselects for a document's current value.
#pragma once

#include <cstdint>
#include <vector>

// The index of the entry equal to `value`, comparing integer parts (each truncated toward zero to
// 32 bits); the last when several match, 0 when none does.
template <typename T> int preselectedIndex(const std::vector<T>& entries, T value) {
    int found = 0;
    for (int i = 0; i < int(entries.size()); ++i)
        if (int32_t(entries[size_t(i)]) == int32_t(value)) found = i;
    return found;
}
