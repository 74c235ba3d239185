// Lock-free single-producer single-consumer rings that carry audio between a device callback and
// the queue that feeds or drains it. A ring is owned by the device or player that makes it; exactly
// one thread calls writeData and exactly one other thread calls readData. empty() may be called only
// while neither side runs. Neither side locks, allocates or makes a system call on its normal path.
#pragma once

#include "vesk/foundation/Types.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <source_location>
#include <type_traits>

namespace vesk {

namespace ring {

// Shared bookkeeping of a ring: two monotonic counters of elements ever written and ever read.
// Each counter has a single writer (the producer owns m_written, the consumer owns m_read), so no
// update can be lost; the positions in storage are the counters modulo the capacity.
class Cursor {
public:
    explicit Cursor(Int64 capacity) : m_capacity(std::max<Int64>(capacity, 0)) {}

    Int64 capacity() const { return m_capacity; }

    // Elements a read may take now: never more than the capacity, even after the producer has
    // overrun the consumer (the overwritten elements are gone).
    Int64 available() const {
        // Acquire on m_written pairs with the producer's release in publishWrite: elements of a
        // write are visible once the count that includes them is.
        const Int64 written = m_written.load(std::memory_order_acquire);
        const Int64 read = m_read.load(std::memory_order_acquire);
        return std::clamp<Int64>(written - read, 0, m_capacity);
    }

    // Producer side: where the next element goes, and how many elements wait unread (at most the
    // capacity).
    Int64 beginWrite(Int64& waiting) const {
        const Int64 written = m_written.load(std::memory_order_relaxed);
        // Acquire pairs with the consumer's release in finishRead: its copies out of the slots we
        // are about to reuse are complete before we overwrite them.
        const Int64 read = m_read.load(std::memory_order_acquire);
        waiting = std::clamp<Int64>(written - read, 0, m_capacity);
        return position(written);
    }
    void publishWrite(Int64 n) {
        // Release: every element copied in before this store is visible to a consumer that
        // acquires the new count.
        m_written.store(m_written.load(std::memory_order_relaxed) + n, std::memory_order_release);
    }

    // Consumer side: claims up to n readable elements and tells where they start. After an overrun
    // the oldest surviving element is the one a capacity behind the write counter.
    Int64 beginRead(Int64 n, Int64& start) {
        const Int64 written = m_written.load(std::memory_order_acquire);
        Int64 read = m_read.load(std::memory_order_relaxed);
        if (written - read > m_capacity) read = written - m_capacity;
        m_pendingRead = read;
        start = position(read);
        return std::min(n, written - read);
    }
    void finishRead(Int64 n) {
        // Release: our copies out of the storage happen before the producer, acquiring m_read,
        // reuses those slots.
        m_read.store(m_pendingRead + n, std::memory_order_release);
    }

    // Only while neither side runs.
    void reset() {
        m_written.store(0, std::memory_order_relaxed);
        m_read.store(0, std::memory_order_relaxed);
    }

private:
    Int64 position(Int64 counter) const { return m_capacity > 0 ? counter % m_capacity : 0; }

    const Int64 m_capacity;
    std::atomic<Int64> m_written{0};
    std::atomic<Int64> m_read{0};
    Int64 m_pendingRead = 0; // consumer only
};

// Copies n elements into storage at position, wrapping once at the capacity.
template <typename T> void copyIn(T* storage, Int64 capacity, Int64 position, const T* data, Int64 n) {
    const Int64 first = std::min(n, capacity - position);
    std::memcpy(storage + position, data, sizeof(T) * static_cast<size_t>(first));
    std::memcpy(storage, data + first, sizeof(T) * static_cast<size_t>(n - first));
}

// Copies n elements out of storage from position, wrapping once at the capacity.
template <typename T> void copyOut(const T* storage, Int64 capacity, Int64 position, T* out, Int64 n) {
    const Int64 first = std::min(n, capacity - position);
    std::memcpy(out, storage + position, sizeof(T) * static_cast<size_t>(first));
    std::memcpy(out + first, storage, sizeof(T) * static_cast<size_t>(n - first));
}

// How a ring answers a write of nothing or of more than its capacity: true refuses it. Logged under
// the calling operation's signature and line. The engine's rings log a warning and write nothing;
// another generation may treat the same writes by its own rules.
struct WritePolicy {
    bool (*refusesWrite)(Int64 n, Int64 capacity, const std::source_location& where);
};
bool refusesWrite(Int64 n, Int64 capacity, const std::source_location& where);
inline constexpr WritePolicy kEngineWrites{&refusesWrite};
// A read may not take more than the capacity; a larger request is a caller error, logged as fatal
// and served up to the capacity so that nothing outside the ring is touched.
Int64 clampedReadCount(Int64 n, Int64 capacity,
                       const std::source_location& where = std::source_location::current());

template <typename T> std::unique_ptr<T[]> zeroedStorage(Int64 count) {
    return std::unique_ptr<T[]>(new T[static_cast<size_t>(std::max<Int64>(count, 1))]());
}

} // namespace ring

// A ring of elements of one plain type (unsigned char, short, float, double).
template <typename T> class RingBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "ring elements are copied as bytes");

public:
    explicit RingBuffer(Int64 capacity, const ring::WritePolicy& policy = ring::kEngineWrites)
        : m_policy(policy), m_cursor(capacity), m_data(ring::zeroedStorage<T>(capacity)) {}
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Producer thread. Returns n, or 0 when n is 0 or larger than the capacity (nothing changes).
    // The free space is not checked: a producer that runs ahead overwrites unread elements.
    Int64 writeData(const T* data, Int64 n) {
        if (m_policy.refusesWrite(n, m_cursor.capacity(), std::source_location::current())) return 0;
        Int64 waiting = 0;
        ring::copyIn(m_data.get(), m_cursor.capacity(), m_cursor.beginWrite(waiting), data, n);
        m_cursor.publishWrite(n);
        return n;
    }

    // Consumer thread. Returns the elements read, at most n, 0 when the ring is empty.
    Int64 readData(T* out, Int64 n) {
        n = ring::clampedReadCount(n, m_cursor.capacity());
        if (n <= 0) return 0;
        Int64 start = 0;
        n = m_cursor.beginRead(n, start);
        if (n <= 0) return 0;
        ring::copyOut(m_data.get(), m_cursor.capacity(), start, out, n);
        m_cursor.finishRead(n);
        return n;
    }

    bool isEmpty() const { return availableElements() == 0; }

    // Only while neither side runs.
    void empty() {
        m_cursor.reset();
        std::fill_n(m_data.get(), static_cast<size_t>(m_cursor.capacity()), T{});
    }

    Int64 capacity() const { return m_cursor.capacity(); }
    Int64 availableElements() const { return m_cursor.available(); }

private:
    const ring::WritePolicy m_policy;
    ring::Cursor m_cursor;
    std::unique_ptr<T[]> m_data;
};

// A block of deinterleaved float channels of equal length: what is written to and read from a
// multi-channel ring. Lists made by createSymmetricBufferList own one block that holds every
// channel (channel i starts i * frames floats after channel 0) and are freed with
// freeSymmetricBufferList; callers may also fill one in by hand to point at their own buffers.
struct SymmetricBufferList {
    static constexpr Int64 kMaxChannels = 32;
    float* channels[kMaxChannels] = {};
    Int64 channelCount = 0;
    Int64 frames = 0;
};

// A new zero-filled list; nullptr when the channel count is outside 0..32, frames is negative or
// the block cannot be allocated.
SymmetricBufferList* createSymmetricBufferList(Int64 channelCount, Int64 frames);
// Frees the block (through channel 0) and the list; nullptr is ignored.
void freeSymmetricBufferList(SymmetricBufferList* list);

// A ring of up to 16 float channels sharing one write position, one read position and one count,
// so every channel always holds the same number of frames. Same thread rules as RingBuffer.
class MultiChannelRingBuffer {
public:
    static constexpr Int64 kMaxChannels = 16;

    MultiChannelRingBuffer(Int64 channelCount, Int64 capacity,
                           const ring::WritePolicy& policy = ring::kEngineWrites);
    MultiChannelRingBuffer(const MultiChannelRingBuffer&) = delete;
    MultiChannelRingBuffer& operator=(const MultiChannelRingBuffer&) = delete;

    // Producer thread. Writes n frames of each of the ring's channels from list; returns n, or 0
    // when refused (n is 0 or above the capacity, the ring has no channels, the list has fewer
    // channels than the ring). Overwrites unread frames when the consumer lags, with a message.
    Int64 writeData(const SymmetricBufferList* list, Int64 n);
    // Consumer thread. Reads at most n frames of every channel into list; 0 when empty.
    Int64 readData(Int64 n, SymmetricBufferList* list);

    bool isEmpty() const { return availableElements() == 0; }
    // Only while neither side runs.
    void empty();

    Int64 channelCount() const { return m_channelCount; }
    Int64 capacity() const { return m_cursor.capacity(); }
    Int64 availableElements() const { return m_cursor.available(); }

private:
    bool acceptsList(const SymmetricBufferList* list) const;

    const ring::WritePolicy m_policy;
    const Int64 m_channelCount;
    ring::Cursor m_cursor;
    std::array<std::unique_ptr<float[]>, kMaxChannels> m_channels;
};

} // namespace vesk
