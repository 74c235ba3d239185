// For tests of jobs that must let go of what they hold on the main thread: a second owner of an
// object, handed to the code under test in place of the object's own pointer, whose last release
// writes down the thread it happened on. The object itself lives until the witness's owners and
// the original pointer are all gone.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace testsupport {

class ReleaseWitness {
public:
    // Whether every owner of the witnessed pointer has let go, and on which thread the last did.
    bool released() const { return m_state->released; }
    std::thread::id releasingThread() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->thread;
    }

    // The pointer to hand out: it shares `object` and reports its own last release here.
    template <typename T> std::shared_ptr<T> witness(std::shared_ptr<T> object) {
        T* raw = object.get();
        return std::shared_ptr<T>(raw, [state = m_state, keep = std::move(object)](T*) {
            {
                std::lock_guard lock(state->mutex);
                state->thread = std::this_thread::get_id();
            }
            state->released = true;
        });
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::thread::id thread;
        std::atomic<bool> released{false};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace testsupport
