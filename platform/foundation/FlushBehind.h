// Pushes a file's data to the disk from a helper thread while the file is still being written, so
// the flush that has to come before it replaces another file waits only for the last part written
// instead of for all of it; what is on the disk leaves the page cache. Owned by one writer.
#pragma once

#include "platform/foundation/File.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace foundation {

class FlushBehind {
public:
    // Small enough that a file of a few megabytes (one of a batch's many) is mostly on the disk
    // before its own sync: that sync, waited for on the writer's thread, then has little to do.
    static constexpr int64_t kDefaultStep = int64_t{1} << 20;

    // Starts writing the regular file at path (opened for reading; a link there is refused) back
    // to the disk each time it has grown by `step` bytes, and waits for the step before. A file
    // that cannot be opened is left to the writer's own final flush.
    explicit FlushBehind(const std::string& path, int64_t step = kDefaultStep);
    ~FlushBehind();
    FlushBehind(const FlushBehind&) = delete;
    FlushBehind& operator=(const FlushBehind&) = delete;

    // The file has grown. Never waits.
    void wrote();
    // Lets a write-back already asked for run, stops the helper, then flushes the file's data once
    // if any was written back. False with errno set when a write-back or that flush failed: the
    // system reports a write-back error only once, to whoever flushes first, so the writer's own
    // final flush cannot be relied on to see it.
    bool finish();

private:
    void run();

    File m_file;
    const int64_t m_step;
    int64_t m_writtenBack = 0; // bytes whose write-back has begun; the helper's own until finish
    int64_t m_settled = 0;     // bytes on the disk and let go from the cache; the helper's own
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_asked = false;
    bool m_stopping = false;
    int m_error = 0;
    std::thread m_helper;
};

} // namespace foundation
