#include "platform/ui/OffscreenInAdvance.h"

#include "platform/dispatch/Dispatch.h"

#include <mutex>
#include <utility>

namespace uip {

namespace {

// One thread makes every image, in turn: a worker per image would start threads while a frame is
// being painted, and each start stalls the painting thread.
dispatch::Queue& makingQueue() {
    static auto* queue = new std::shared_ptr<dispatch::Queue>(dispatch::makeSerialQueue("uip.offscreen"));
    return **queue;
}

} // namespace

// The worker hands its image over under the mutex; the image is never shared between threads.
struct OffscreenInAdvance::Shared {
    std::mutex mutex;
    QImage ready;
    bool preparing = false;
};

OffscreenInAdvance::OffscreenInAdvance() = default;
OffscreenInAdvance::~OffscreenInAdvance() = default;

void OffscreenInAdvance::prepare(const QSize& pixels, double scale) {
    if (!m_shared) m_shared = std::make_shared<Shared>();
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->preparing || m_shared->ready.size() == pixels) return;
        m_shared->preparing = true;
    }
    // Begun once the frame being painted is over: the worker's first touch of fresh memory would
    // compete with the frame's own.
    dispatch::mainQueue()->async([shared = m_shared, pixels, scale] {
        makingQueue().async([shared, pixels, scale] {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            std::lock_guard lock(shared->mutex);
            shared->ready = std::move(image);
            shared->preparing = false;
        });
    });
}

std::optional<QImage> OffscreenInAdvance::take() {
    if (!m_shared) return QImage();
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->preparing) return std::nullopt;
    return std::exchange(m_shared->ready, QImage());
}

} // namespace uip
