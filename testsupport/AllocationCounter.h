// Counts the C and C++ allocations a thread makes while it counts, to prove that a real-time path
// allocates nothing. Linking this in replaces malloc for the whole test program. The sanitizers
// replace malloc themselves: their builds count nothing (kCountsAllocations is false).
#pragma once

namespace testsupport {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCountsAllocations = false;
#else
inline constexpr bool kCountsAllocations = true;
#endif

// Counts the allocations of the calling thread from construction to allocations().
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    int allocations() const;
};

} // namespace testsupport
