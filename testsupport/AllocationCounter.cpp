/*
 * Puts a malloc in front of the C library's that adds to a total while the calling thread's flag
 * is set; a counter object resets the total and switches that flag.
 */
#include "testsupport/AllocationCounter.h"

#include <atomic>
#include <cstddef>

namespace testsupport {

namespace {
thread_local bool t_counting = false;
std::atomic<int> g_allocations{0};
} // namespace

AllocationCounter::AllocationCounter() {
    g_allocations = 0;
    t_counting = true;
}

AllocationCounter::~AllocationCounter() {
    t_counting = false;
}

int AllocationCounter::allocations() const {
    return g_allocations.load();
}

} // namespace testsupport

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
// operator new allocates through malloc, so this counts C++ allocations too.
extern "C" void* __libc_malloc(size_t);
extern "C" void* malloc(size_t size) {
    if (testsupport::t_counting) ++testsupport::g_allocations;
    // Calling malloc here would recurse without end.
    return __libc_malloc(size);
}
#endif
