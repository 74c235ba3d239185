// The LV2 worker of one plug-in instance: its run() schedules slow work (loading a file, building
// a filter), a thread of the worker's own calls the plug-in's work method, and the replies wait
// until the render thread hands them back after a run. The render thread never locks, allocates
// or waits here. A worker is made before its instance (the schedule feature points at it) and
// started once the instance shows its worker interface.
#pragma once

#include "platform/plugins/MessageRing.h"

#include <lv2/worker/worker.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <semaphore>
#include <thread>
#include <vector>

namespace plugins {

class PluginWorker {
public:
    PluginWorker();
    ~PluginWorker();
    PluginWorker(const PluginWorker&) = delete;
    PluginWorker& operator=(const PluginWorker&) = delete;

    // The feature data given to the plug-in.
    LV2_Worker_Schedule* schedule() { return &m_schedule; }
    // Starts the worker thread for the instance's work method.
    void start(const LV2_Worker_Interface* interface, LV2_Handle instance);
    // Ends the thread after the work in hand; no work method runs once this returns.
    void stop();
    // Render thread, after each run: delivers the waiting replies, then ends the plug-in's cycle.
    void deliverResponses();
    // Whether every job scheduled has been worked and its replies delivered. Any thread.
    bool idle() const;
    // Whether the plug-in has a work method, which start() gave a thread.
    bool started() const { return m_interface != nullptr; }

private:
    LV2_Worker_Status scheduleWork(uint32_t size, const void* data);
    void work();

    static constexpr size_t kRingBytes = 1 << 16;

    LV2_Worker_Schedule m_schedule;
    const LV2_Worker_Interface* m_interface = nullptr;
    LV2_Handle m_instance = nullptr;
    MessageRing m_requests{kRingBytes};
    MessageRing m_responses{kRingBytes};
    std::vector<std::byte> m_request;  // the worker thread's copy of the request in hand
    std::vector<std::byte> m_response; // the render thread's copy of the reply in hand
    std::counting_semaphore<> m_pending{0};
    std::atomic<bool> m_stopping{false};
    std::atomic<uint64_t> m_unfinished{0}; // jobs scheduled and not yet worked
    std::thread m_thread;
};

} // namespace plugins
