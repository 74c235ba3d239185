#include "platform/dispatch/PendingBlocks.h"

namespace dispatch {

void PendingBlocks::async(Queue& queue, Block block) {
    {
        std::lock_guard lock(m_lock);
        ++m_pending;
    }
    queue.async([this, block = std::move(block)]() mutable {
        block();
        block = nullptr; // what it holds goes here, before the count says it is done
        std::lock_guard lock(m_lock);
        --m_pending;
        m_done.notify_all();
    });
}

bool PendingBlocks::waitUntilNone(std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(m_lock);
    const auto none = [&] { return m_pending == 0; };
    if (!limit) {
        m_done.wait(lock, none);
        return true;
    }
    return m_done.wait_for(lock, *limit, none);
}

} // namespace dispatch
