// A lock-free single-producer single-consumer ring of byte messages, each kept whole: a plug-in's
// worker requests travel from the render thread to the worker thread in one, its replies back in
// another. Neither side locks or allocates; a message that does not fit is refused, never split.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plugins {

class MessageRing {
public:
    explicit MessageRing(size_t capacity) : m_storage(capacity) {}
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    size_t capacity() const { return m_storage.size(); }
    // Either side: whether no message waits.
    bool empty() const {
        return m_written.load(std::memory_order_acquire) == m_read.load(std::memory_order_acquire);
    }

    // Producer: false (nothing written) when the message and its size do not fit in the free room.
    bool write(uint32_t size, const void* data) {
        const uint64_t written = m_written.load(std::memory_order_relaxed);
        // Acquire pairs with the consumer's release: its copies out of the room we reuse are done.
        const uint64_t read = m_read.load(std::memory_order_acquire);
        if (sizeof size + size > capacity() - (written - read)) return false;
        const uint32_t header = size;
        copyIn(written, &header, sizeof header);
        copyIn(written + sizeof header, data, size);
        m_written.store(written + sizeof size + size, std::memory_order_release);
        return true;
    }

    // Consumer: takes the oldest message into `message` (whose capacity must be the ring's, so it
    // never allocates); false when none waits.
    bool read(std::vector<std::byte>& message) {
        const uint64_t read = m_read.load(std::memory_order_relaxed);
        if (m_written.load(std::memory_order_acquire) == read) return false;
        uint32_t size = 0;
        copyOut(read, &size, sizeof size);
        message.resize(size);
        copyOut(read + sizeof size, message.data(), size);
        m_read.store(read + sizeof size + size, std::memory_order_release);
        return true;
    }

private:
    // An empty message may come with no data at all (LV2 allows it), which memcpy must not see.
    void copyIn(uint64_t at, const void* data, size_t size) {
        if (size == 0) return;
        const size_t start = at % capacity();
        const size_t first = std::min(size, capacity() - start);
        std::memcpy(m_storage.data() + start, data, first);
        std::memcpy(m_storage.data(), static_cast<const std::byte*>(data) + first, size - first);
    }
    void copyOut(uint64_t at, void* data, size_t size) const {
        if (size == 0) return;
        const size_t start = at % capacity();
        const size_t first = std::min(size, capacity() - start);
        std::memcpy(data, m_storage.data() + start, first);
        std::memcpy(static_cast<std::byte*>(data) + first, m_storage.data(), size - first);
    }

    std::vector<std::byte> m_storage;
    std::atomic<uint64_t> m_written{0}; // bytes ever written; only the producer stores it
    std::atomic<uint64_t> m_read{0};    // bytes ever read; only the consumer stores it
};

} // namespace plugins
