#include "platform/ui/MainQueueBinding.h"

#include "platform/dispatch/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <memory>

namespace uip {

namespace {

class EventLoopExecutor final : public dispatch::MainExecutor {
public:
    // Called from any thread. One drain is queued at a time and takes everything due; the flag is
    // shared so that a drain still queued after an unbind finds it alive.
    void wake() override {
        auto* application = QCoreApplication::instance();
        if (!application || m_drainQueued->exchange(true)) return;
        QMetaObject::invokeMethod(
            application,
            [queued = m_drainQueued] {
                *queued = false;
                dispatch::drainMainQueue();
            },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_drainQueued = std::make_shared<std::atomic<bool>>(false);
};

} // namespace

void bindMainQueueToEventLoop() {
    dispatch::setMainThread();
    dispatch::setMainExecutor(std::make_shared<EventLoopExecutor>());
    // Blocks queued before the binding would otherwise wait for the next post.
    dispatch::mainQueue()->async([] {});
}

void unbindMainQueueFromEventLoop() {
    dispatch::setMainExecutor(nullptr);
}

} // namespace uip
