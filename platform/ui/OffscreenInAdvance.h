// An offscreen image made and cleared on a worker thread, for a layer whose cache will be needed
// later: fresh memory costs the main thread milliseconds per megabyte on first touch.
#pragma once

#include <QImage>
#include <QSize>

#include <memory>
#include <optional>

namespace uip {

class OffscreenInAdvance {
public:
    OffscreenInAdvance();
    ~OffscreenInAdvance();
    OffscreenInAdvance(const OffscreenInAdvance&) = delete;
    OffscreenInAdvance& operator=(const OffscreenInAdvance&) = delete;

    // Asks for a transparent image of `pixels` at the scale, unless one is made or coming. It is
    // begun from the main queue, so not before the main thread's current work is over.
    void prepare(const QSize& pixels, double scale);
    // Nothing while an image is still being made; then the image made, once (a null image when
    // none was asked for).
    std::optional<QImage> take();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared; // made at the first preparation
};

} // namespace uip
