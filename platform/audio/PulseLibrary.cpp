#include "platform/audio/PulseLibrary.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace audio {

namespace {

// Read on every call, the real-time thread's too: held is checked without the lock.
std::atomic<bool> g_held{false};
std::mutex g_holdMutex;
std::condition_variable g_released;
std::chrono::steady_clock::time_point g_holdEnd;
std::thread::id g_holder;

void waitForRelease() {
    std::unique_lock lock(g_holdMutex);
    // Asked by the thread holding it, a wait would only wait for itself.
    if (std::this_thread::get_id() == g_holder) return;
    g_released.wait_until(lock, g_holdEnd, [] { return !g_held.load(); });
}

} // namespace

const PulseLibrary* pulseLibrary() {
    if (g_held.load(std::memory_order_acquire)) waitForRelease();
    return foundation::openedOnce<PulseLibrary>({"libpulse.so.0"}, [](auto& library, auto& table) {
        MORVA_PULSE_FUNCTIONS(MORVA_RESOLVE_LIBRARY_FUNCTION)
    });
}

void holdLibraryOpening(std::chrono::milliseconds limit) {
    std::lock_guard lock(g_holdMutex);
    g_holdEnd = std::chrono::steady_clock::now() + limit;
    g_holder = std::this_thread::get_id();
    g_held = true;
}

void releaseLibraryOpening() {
    {
        std::lock_guard lock(g_holdMutex);
        g_held = false;
    }
    g_released.notify_all();
}

} // namespace audio
