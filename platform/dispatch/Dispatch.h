// Dispatch queues: the main queue, global queues by priority, serial queues, delayed blocks, once.
// The main queue runs on whichever thread is marked as main; what drains it is pluggable
// (a hand-pumped queue for tests and headless use, the toolkit's event loop in the application).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace dispatch {

using Block = std::function<void()>;
using Duration = std::chrono::steady_clock::duration;

// A queue of blocks. Queues are shared: whoever holds a pointer may submit from any thread.
class Queue : public std::enable_shared_from_this<Queue> {
public:
    virtual ~Queue() = default;
    virtual void async(Block block) = 0;
    // Runs the block on the queue and waits for it. On a serial queue, calling this from a block
    // of the same queue deadlocks, as it would anywhere.
    virtual void sync(Block block);
    // Submits the block asynchronously once the delay has passed.
    void after(Duration delay, Block block);
    virtual std::string label() const = 0;
};

// What drains the main queue. The executor is told when blocks are waiting; it must then call
// drainMainQueue() on the main thread.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    virtual void wake() = 0;
};

// The main queue. sync() from the main thread runs the block inline.
std::shared_ptr<Queue> mainQueue();

// Marks the calling thread as the main thread (the first thread to touch dispatch is main by
// default).
void setMainThread();
bool isMainThread();

// Replaces the executor (nullptr: blocks wait until someone pumps).
void setMainExecutor(std::shared_ptr<MainExecutor> executor);

// Runs every main-queue block that is due, on the calling thread, which must be the main thread.
// Returns how many ran.
size_t drainMainQueue();

// How long a test waits for a state before calling it lost: far beyond what a loaded machine
// takes, so only a state that never comes reaches it.
constexpr Duration kStateWaitLimit = std::chrono::seconds(60);

// Pumps the main queue until pred() is true or the timeout passes; true when pred() held.
// For tests and headless tools that have no event loop.
bool pumpMainQueueUntil(const std::function<bool()>& pred, Duration timeout = kStateWaitLimit);

// Runs the block exactly once per flag, on the first caller's thread; later callers wait until
// it has finished.
using OnceFlag = std::once_flag;
void once(OnceFlag& flag, const Block& block);

enum class Priority { High, Default, Low, Background };

// Concurrent queues backed by a shared pool of worker threads.
std::shared_ptr<Queue> globalQueue(Priority priority = Priority::Default);

// A queue that runs its blocks one at a time in submission order on a thread of its own.
// Blocks still queued when the last owner lets go still run before the thread ends.
std::shared_ptr<Queue> makeSerialQueue(std::string label);

} // namespace dispatch
