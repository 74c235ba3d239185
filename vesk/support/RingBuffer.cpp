/*
 * Implements the non-inline half of the rings: the checks on request sizes, the allocation of
 * channel blocks, and the ring that moves several channels in step. A write passes the size policy
 * and the list check, copies its frames at one shared position, then publishes the count; a read
 * clamps its request, claims what is there, copies it out and only then hands the slots back. The
 * single cursor is all the state the two sides share.
 */
#include "vesk/support/RingBuffer.h"

#include "vesk/foundation/Log.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace vesk {

namespace ring {

namespace {
// The engine's log shape, with the signature and line of the ring operation that refused.
void report(const char* level, const std::source_location& where, const char* message) {
    utils::log::fflog("[%s] %s [%d] {\n\t%s\n}\n", level, where.function_name(),
                      static_cast<int>(where.line()), message);
}
} // namespace

// After false, n lies in 1..capacity, the range in which copyIn wraps at most once. A ring of
// capacity 0 therefore accepts no write.
bool refusesWrite(Int64 n, Int64 capacity, const std::source_location& where) {
    if (n > capacity) {
        report("WARN", where, "size of data is bigger than buffer capacity!");
        return true;
    }
    if (n <= 0) {
        report("WARN", where, "writing 0 elements?\n");
        return true;
    }
    return false;
}

// Zero and negative requests pass through unchanged, so callers still test for n <= 0 afterwards.
Int64 clampedReadCount(Int64 n, Int64 capacity, const std::source_location& where) {
    if (n <= capacity) return n;
    // Logged as fatal misuse, but served instead of aborting: the caller is an audio thread.
    report("FATAL", where, "read size if bigger than buffer capacity!");
    return capacity;
}

} // namespace ring

SymmetricBufferList* createSymmetricBufferList(Int64 channelCount, Int64 frames) {
    if (channelCount < 0 || channelCount > SymmetricBufferList::kMaxChannels || frames < 0) return nullptr;
    // Dividing instead of multiplying keeps the test itself from overflowing, and frames > 0
    // guards the division. With 2^57 frames the quotient is 15, so 16 channels are refused.
    if (frames > 0 && channelCount > std::numeric_limits<Int64>::max() / Int64(sizeof(float)) / frames)
        return nullptr;
    // One block for every channel; channel 0 always points at it so that it can be freed.
    const auto floats = static_cast<size_t>(std::max<Int64>(channelCount * frames, 1));
    // At least one float is requested because calloc may return null for size zero, which the next
    // line would take for a failed allocation.
    auto* block = static_cast<float*>(std::calloc(floats, sizeof(float)));
    if (!block) return nullptr;
    auto* list = new (std::nothrow) SymmetricBufferList;
    if (!list) {
        std::free(block);
        return nullptr;
    }
    list->channelCount = channelCount;
    list->frames = frames;
    list->channels[0] = block;
    for (Int64 i = 1; i < channelCount; ++i)
        list->channels[i] = block + i * frames;
    return list;
}

void freeSymmetricBufferList(SymmetricBufferList* list) {
    if (!list) return;
    std::free(list->channels[0]);
    delete list;
}

// Slots past the clamped channel count stay null, so loops over m_channels must stop at
// m_channelCount.
MultiChannelRingBuffer::MultiChannelRingBuffer(Int64 channelCount, Int64 capacity,
                                               const ring::WritePolicy& policy)
    : m_policy(policy), m_channelCount(std::clamp<Int64>(channelCount, 0, kMaxChannels)), m_cursor(capacity) {
    for (Int64 i = 0; i < m_channelCount; ++i)
        m_channels[i] = ring::zeroedStorage<float>(capacity);
}

// Extra channels in the list are ignored. list->frames is not consulted: the caller guarantees
// room for n floats behind each channel used.
bool MultiChannelRingBuffer::acceptsList(const SymmetricBufferList* list) const {
    if (m_channelCount == 0) return false;
    if (!list || list->channelCount < m_channelCount) {
        VESK_WARN("buffer list has fewer channels than the ring (%lld)",
                  static_cast<long long>(m_channelCount));
        return false;
    }
    return true;
}

Int64 MultiChannelRingBuffer::writeData(const SymmetricBufferList* list, Int64 n) {
    if (m_policy.refusesWrite(n, m_cursor.capacity(), std::source_location::current()) || !acceptsList(list))
        return 0;
    Int64 waiting = 0;
    const Int64 position = m_cursor.beginWrite(waiting);
    for (Int64 i = 0; i < m_channelCount; ++i) {
        // waiting was counted before this write: with capacity 1024, 900 waiting and n = 200, the
        // sum 1100 prints the message and the oldest 76 unread frames are overwritten.
        if (waiting + n > m_cursor.capacity())
            std::printf("buffer overrun! increase cap: %llu/%llu\n", static_cast<unsigned long long>(waiting),
                        static_cast<unsigned long long>(m_cursor.capacity()));
        ring::copyIn(m_channels[i].get(), m_cursor.capacity(), position, list->channels[i], n);
    }
    // Published once, after every channel is copied: a reader never sees a frame in one channel
    // that is missing in another.
    m_cursor.publishWrite(n);
    return n;
}

Int64 MultiChannelRingBuffer::readData(Int64 n, SymmetricBufferList* list) {
    n = ring::clampedReadCount(n, m_cursor.capacity());
    if (n <= 0 || !acceptsList(list)) return 0;
    Int64 start = 0;
    // May lower n to what is available. With capacity 8, 20 written and 5 read, reading resumes at
    // counter 12, slot 4, with 8 frames on offer.
    n = m_cursor.beginRead(n, start);
    if (n <= 0) return 0;
    for (Int64 i = 0; i < m_channelCount; ++i)
        ring::copyOut(m_channels[i].get(), m_cursor.capacity(), start, list->channels[i], n);
    // Must follow the last channel's copy, since it lets the producer reuse the slots.
    m_cursor.finishRead(n);
    return n;
}

void MultiChannelRingBuffer::empty() {
    m_cursor.reset();
    for (Int64 i = 0; i < m_channelCount; ++i)
        std::fill_n(m_channels[i].get(), static_cast<size_t>(m_cursor.capacity()), 0.0f);
}

template class RingBuffer<unsigned char>;
template class RingBuffer<short>;
template class RingBuffer<float>;
template class RingBuffer<double>;

} // namespace vesk
