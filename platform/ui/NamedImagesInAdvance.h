// Named images drawn on a worker thread ahead of the window that shows them, while the main
// thread does other work; Image::named takes them from here instead of drawing them itself.
#pragma once

#include "platform/ui/Image.h"

#include <QStringList>

#include <atomic>
#include <optional>
#include <thread>

namespace uip {

// Made on the main thread once the application object exists; images drawn before that would
// meet an application font that is still being made. Going, it stops drawing and waits for the
// image being drawn; the images already drawn stay for named().
class NamedImagesInAdvance {
public:
    explicit NamedImagesInAdvance(QStringList names);
    ~NamedImagesInAdvance();
    NamedImagesInAdvance(const NamedImagesInAdvance&) = delete;
    NamedImagesInAdvance& operator=(const NamedImagesInAdvance&) = delete;

    // For named(), on the main thread: the image drawn in advance under `name`, once (waiting
    // while it is still being drawn); nothing when it was not asked for or has been taken.
    static std::optional<Image> take(const QString& name);

private:
    std::atomic<bool> m_stopping{false};
    std::thread m_worker;
};

} // namespace uip
