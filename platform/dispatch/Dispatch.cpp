#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace dispatch {

namespace {

// Static initialisation runs on the thread that enters main(), so that thread is main by default.
std::thread::id g_mainThread = std::this_thread::get_id();
std::mutex g_mainThreadMutex;

void runAndSignal(const Block& block, std::promise<void>& done) {
    try {
        block();
        done.set_value();
    } catch (...) {
        done.set_exception(std::current_exception());
    }
}

// Runs the block and destroys its captures before the caller retakes its queue lock: a capture may
// own the queue itself or submit more work when it goes.
void runAndRelease(Block& block) {
    block();
    block = nullptr;
}

// Runs delayed blocks: one thread sleeps until the earliest is due and hands it to its queue.
class Timer {
public:
    // Never destroyed: blocks may still be pending when the process exits.
    static Timer& shared() {
        static Timer* timer = new Timer;
        return *timer;
    }

    void schedule(std::chrono::steady_clock::time_point due, std::weak_ptr<Queue> queue, Block block) {
        {
            std::lock_guard lock(m_mutex);
            m_entries.emplace(due, Entry{std::move(queue), std::move(block)});
            if (!m_thread.joinable()) m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_one();
    }

private:
    struct Entry {
        std::weak_ptr<Queue> queue;
        Block block;
    };

    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_entries.empty()) {
                m_wake.wait(lock);
                continue;
            }
            auto first = m_entries.begin();
            if (std::chrono::steady_clock::now() < first->first) {
                m_wake.wait_until(lock, first->first);
                continue;
            }
            {
                Entry entry = std::move(first->second);
                m_entries.erase(first);
                lock.unlock();
                if (auto queue = entry.queue.lock()) queue->async(std::move(entry.block));
            } // a dropped block's captures may schedule again, so they go before the lock is retaken
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, Entry> m_entries;
    std::thread m_thread;
};

class MainQueue final : public Queue {
public:
    void async(Block block) override {
        std::shared_ptr<MainExecutor> executor;
        {
            std::lock_guard lock(m_mutex);
            m_blocks.push_back(std::move(block));
            executor = m_executor;
        }
        m_arrived.notify_all();
        if (executor) executor->wake();
    }

    void sync(Block block) override {
        if (isMainThread()) {
            block();
            return;
        }
        Queue::sync(std::move(block));
    }

    std::string label() const override { return "main"; }

    void setExecutor(std::shared_ptr<MainExecutor> executor) {
        std::lock_guard lock(m_mutex);
        m_executor = std::move(executor);
    }

    size_t drain() {
        // Only what is queued now runs, so a block that re-queues itself cannot starve the caller.
        // Blocks are taken one at a time: a block that pumps again (a modal alert) runs the older
        // blocks first, and a block that throws leaves the rest queued.
        size_t due;
        {
            std::lock_guard lock(m_mutex);
            due = m_blocks.size();
        }
        size_t ran = 0;
        for (; ran < due; ++ran) {
            Block block;
            {
                std::lock_guard lock(m_mutex);
                if (m_blocks.empty()) break;
                block = std::move(m_blocks.front());
                m_blocks.pop_front();
            }
            block();
        }
        return ran;
    }

    void waitForBlocks(Duration timeout) {
        std::unique_lock lock(m_mutex);
        m_arrived.wait_for(lock, timeout, [this] { return !m_blocks.empty(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Block> m_blocks;
    std::shared_ptr<MainExecutor> m_executor;
};

std::shared_ptr<MainQueue>& mainQueueInstance() {
    static auto* queue = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>());
    return *queue;
}

// One pool of workers serves every global queue; a worker always takes the most urgent block.
class WorkerPool {
public:
    // Never destroyed, like the timer: workers may still be busy when the process exits.
    static WorkerPool& shared() {
        static WorkerPool* pool = new WorkerPool;
        return *pool;
    }

    void submit(Priority priority, Block block) {
        {
            std::lock_guard lock(m_mutex);
            m_blocks[static_cast<size_t>(priority)].push_back(std::move(block));
            // Grow while every worker is busy, so blocks that wait on one another still progress.
            if (queuedCount() > m_idle && m_workerCount < kMaxWorkers)
                std::thread([this] { work(); }).detach(), ++m_workerCount;
        }
        m_ready.notify_one();
    }

private:
    static constexpr size_t kMaxWorkers = 64;

    size_t queuedCount() const {
        size_t count = 0;
        for (const auto& queue : m_blocks)
            count += queue.size();
        return count;
    }

    bool hasWork() const {
        return std::any_of(m_blocks.begin(), m_blocks.end(), [](const auto& q) { return !q.empty(); });
    }

    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_ready.wait(lock, [this] { return hasWork(); });
            --m_idle;
            auto& queue =
                *std::find_if(m_blocks.begin(), m_blocks.end(), [](const auto& q) { return !q.empty(); });
            Block block = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            runAndRelease(block);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::array<std::deque<Block>, 4> m_blocks;
    size_t m_workerCount = 0;
    size_t m_idle = 0;
};

class GlobalQueue final : public Queue {
public:
    explicit GlobalQueue(Priority priority) : m_priority(priority) {}

    void async(Block block) override { WorkerPool::shared().submit(m_priority, std::move(block)); }
    // A concurrent queue runs a synchronous block on the caller's thread.
    void sync(Block block) override { block(); }
    std::string label() const override { return "global"; }

private:
    Priority m_priority;
};

class SerialQueue final : public Queue {
public:
    explicit SerialQueue(std::string label) : m_label(std::move(label)), m_state(std::make_shared<State>()) {
        m_state->thread = std::thread([state = m_state] { run(*state); });
    }

    ~SerialQueue() override {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->stopping = true;
        }
        m_state->ready.notify_one();
        // The last owner may be a block of this very queue; it cannot wait for itself.
        if (std::this_thread::get_id() == m_state->thread.get_id())
            m_state->thread.detach();
        else
            m_state->thread.join();
    }

    void async(Block block) override {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->blocks.push_back(std::move(block));
        }
        m_state->ready.notify_one();
    }

    std::string label() const override { return m_label; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Block> blocks;
        bool stopping = false;
        std::thread thread;
    };

    static void run(State& state) {
        std::unique_lock lock(state.mutex);
        for (;;) {
            state.ready.wait(lock, [&] { return state.stopping || !state.blocks.empty(); });
            if (state.blocks.empty()) return;
            Block block = std::move(state.blocks.front());
            state.blocks.pop_front();
            lock.unlock();
            runAndRelease(block);
            lock.lock();
        }
    }

    std::string m_label;
    std::shared_ptr<State> m_state;
};

} // namespace

void Queue::sync(Block block) {
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] { runAndSignal(block, done); });
    finished.get();
}

void Queue::after(Duration delay, Block block) {
    // The timer holds the queue weakly; a queue that is gone by then drops the block.
    Timer::shared().schedule(std::chrono::steady_clock::now() + delay, weak_from_this(), std::move(block));
}

std::shared_ptr<Queue> mainQueue() {
    return mainQueueInstance();
}

void setMainThread() {
    std::lock_guard lock(g_mainThreadMutex);
    g_mainThread = std::this_thread::get_id();
}

bool isMainThread() {
    std::lock_guard lock(g_mainThreadMutex);
    return std::this_thread::get_id() == g_mainThread;
}

void setMainExecutor(std::shared_ptr<MainExecutor> executor) {
    mainQueueInstance()->setExecutor(std::move(executor));
}

size_t drainMainQueue() {
    return mainQueueInstance()->drain();
}

bool pumpMainQueueUntil(const std::function<bool()>& pred, Duration timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto& queue = *mainQueueInstance();
    for (;;) {
        queue.drain();
        if (pred()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        queue.waitForBlocks(std::min<Duration>(deadline - now, std::chrono::milliseconds(5)));
    }
}

void once(OnceFlag& flag, const Block& block) {
    std::call_once(flag, block);
}

std::shared_ptr<Queue> globalQueue(Priority priority) {
    // Never destroyed, like the pool: a worker still running at exit may submit more work.
    static const auto* queues = new std::array<std::shared_ptr<Queue>, 4>{
        std::make_shared<GlobalQueue>(Priority::High), std::make_shared<GlobalQueue>(Priority::Default),
        std::make_shared<GlobalQueue>(Priority::Low), std::make_shared<GlobalQueue>(Priority::Background)};
    return (*queues)[static_cast<size_t>(priority)];
}

std::shared_ptr<Queue> makeSerialQueue(std::string label) {
    return std::make_shared<SerialQueue>(std::move(label));
}

} // namespace dispatch
