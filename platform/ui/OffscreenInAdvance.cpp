#include "platform/ui/OffscreenInAdvance.h"

#include "platform/dispatch/Dispatch.h"

#include <mutex>
#include <utility>

namespace uip {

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
    dispatch::globalQueue()->async([shared = m_shared, pixels, scale] {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        std::lock_guard lock(shared->mutex);
        shared->ready = std::move(image);
        shared->preparing = false;
    });
}

std::optional<QImage> OffscreenInAdvance::take() {
    if (!m_shared) return QImage();
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->preparing) return std::nullopt;
    return std::exchange(m_shared->ready, QImage());
}

} // namespace uip
