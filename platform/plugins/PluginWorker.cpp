/*
 * Carries a plug-in's slow jobs to a thread of their own and the replies back, through one ring
 * each way. scheduleWork() queues a job and releases the semaphore, work() wakes and calls the
 * plug-in, and deliverResponses() later hands over what it answered. The constructor fills the
 * schedule feature, start() must come before jobs are accepted, and stop() joins the thread.
 */
#include "platform/plugins/PluginWorker.h"

namespace plugins {

PluginWorker::PluginWorker() {
    m_schedule = {this, [](LV2_Worker_Schedule_Handle self, uint32_t size, const void* data) {
                      return static_cast<PluginWorker*>(self)->scheduleWork(size, data);
                  }};
    m_request.reserve(kRingBytes);
    // Holds a whole ring's bytes from the start, so reading a reply on the render thread need not
    // grow the buffer.
    m_response.reserve(kRingBytes);
}

PluginWorker::~PluginWorker() {
    stop();
}

void PluginWorker::start(const LV2_Worker_Interface* interface, LV2_Handle instance) {
    if (!interface || !interface->work || m_thread.joinable()) return;
    m_interface = interface;
    m_instance = instance;
    m_thread = std::thread([this] { work(); });
}

void PluginWorker::stop() {
    if (!m_thread.joinable()) return;
    // Raised before the release, so the woken thread sees it and returns. Jobs still queued are
    // left unworked.
    m_stopping.store(true, std::memory_order_release);
    m_pending.release();
    m_thread.join();
}

LV2_Worker_Status PluginWorker::scheduleWork(uint32_t size, const void* data) {
    if (!m_interface || m_stopping.load(std::memory_order_acquire)) return LV2_WORKER_ERR_UNKNOWN;
    if (!m_requests.write(size, data)) return LV2_WORKER_ERR_NO_SPACE;
    m_unfinished.fetch_add(1, std::memory_order_release);
    m_pending.release();
    return LV2_WORKER_SUCCESS;
}

void PluginWorker::work() {
    const auto respond = [](LV2_Worker_Respond_Handle self, uint32_t size, const void* data) {
        auto* worker = static_cast<PluginWorker*>(self);
        return worker->m_responses.write(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
    };
    for (;;) {
        m_pending.acquire();
        if (m_stopping.load(std::memory_order_acquire)) return;
        if (m_requests.read(m_request)) {
            m_interface->work(m_instance, respond, this, static_cast<uint32_t>(m_request.size()),
                              m_request.data());
            m_unfinished.fetch_sub(1, std::memory_order_release);
        }
    }
}

bool PluginWorker::idle() const {
    return m_unfinished.load(std::memory_order_acquire) == 0 && m_responses.empty();
}

void PluginWorker::deliverResponses() {
    if (!m_interface) return;
    if (m_interface->work_response)
        while (m_responses.read(m_response))
            m_interface->work_response(m_instance, static_cast<uint32_t>(m_response.size()),
                                       m_response.data());
    // Comes after the last reply, and also after a run that brought none.
    if (m_interface->end_run) m_interface->end_run(m_instance);
}

} // namespace plugins
