// Carries notices from an audio real-time thread to a thread of its own that may lock, allocate
// and call out: the device's serial queue. post() takes no lock, allocates nothing and makes at
// most one system call (waking the queue); the notices travel through a preallocated ring.
// One real-time thread posts; any other thread may drain.
#pragma once

#include "vesk/support/RingBuffer.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <semaphore.h>
#include <string>
#include <thread>

namespace vesk {

template <typename Notice> class RealtimeHandoff {
public:
    using Handler = std::function<void(const Notice&)>;

    RealtimeHandoff(Int64 capacity, Handler handler) : m_notices(capacity), m_handler(std::move(handler)) {
        sem_init(&m_wake, 0, 0);
        m_thread = std::thread([this] { run(); });
    }
    // Handles every notice already posted, then ends the queue's thread.
    ~RealtimeHandoff() {
        m_ending.store(true, std::memory_order_release);
        sem_post(&m_wake);
        m_thread.join();
        sem_destroy(&m_wake);
    }
    RealtimeHandoff(const RealtimeHandoff&) = delete;
    RealtimeHandoff& operator=(const RealtimeHandoff&) = delete;

    // Real-time thread: whether a post would succeed now (the poster alone ever makes it false).
    bool hasRoom() const { return m_notices.availableElements() < m_notices.capacity(); }

    // Real-time thread. False, and nothing posted, when the queue lags a whole ring behind.
    bool post(const Notice& notice) {
        if (!hasRoom()) return false;
        m_notices.writeData(&notice, 1);
        m_posted.fetch_add(1, std::memory_order_release);
        sem_post(&m_wake);
        return true;
    }

    // Returns once every notice posted before the call has been handled. Never from the handler.
    void drain() {
        const Int64 target = m_posted.load(std::memory_order_acquire);
        std::unique_lock lock(m_mutex);
        m_handledChanged.wait(lock, [&] { return m_handled >= target; });
    }

    bool isQueueThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run() {
        for (;;) {
            while (sem_wait(&m_wake) != 0) {
            }
            Notice notice;
            while (m_notices.readData(&notice, 1) == 1) {
                m_handler(notice);
                std::lock_guard lock(m_mutex);
                ++m_handled;
                m_handledChanged.notify_all();
            }
            if (m_ending.load(std::memory_order_acquire)) return;
        }
    }

    RingBuffer<Notice> m_notices;
    Handler m_handler;
    sem_t m_wake;
    std::atomic<bool> m_ending{false};
    std::atomic<Int64> m_posted{0};
    std::mutex m_mutex; // guards m_handled
    std::condition_variable m_handledChanged;
    Int64 m_handled = 0;
    std::thread m_thread;
};

} // namespace vesk
