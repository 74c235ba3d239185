// Blocks handed to a queue and counted until each has run, so that their end can be waited for:
// a program's end waits for the work it handed off. Any thread. Outlives every block it counts.
#pragma once

#include "platform/dispatch/Dispatch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace dispatch {

class PendingBlocks {
public:
    // Runs the block on the queue, counted until it has returned.
    void async(Queue& queue, Block block);
    // Whether every block counted so far has run, waiting up to the limit (without one, as long as
    // they take).
    bool waitUntilNone(std::optional<std::chrono::milliseconds> limit = std::nullopt);

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    int m_pending = 0;
};

} // namespace dispatch
