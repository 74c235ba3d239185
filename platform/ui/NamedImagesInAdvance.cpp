/*
 * Draws named images on a worker thread and hands each over once, by name. The constructor marks
 * the names as coming, the worker moves each image to ready, and take() waits only while its name
 * is still coming. The shared state is static, so images outlive the object that had them drawn.
 */
#include "platform/ui/NamedImagesInAdvance.h"

#include <QHash>
#include <QSet>

#include <condition_variable>
#include <mutex>

namespace uip {

namespace {

// Filled by the worker and emptied by the main thread, each image handed over under the mutex.
struct Handover {
    std::mutex mutex;
    std::condition_variable drawn;
    QSet<QString> coming;
    QHash<QString, Image> ready;
};

Handover& handover() {
    static Handover shared;
    return shared;
}

} // namespace

NamedImagesInAdvance::NamedImagesInAdvance(QStringList names) {
    names.removeDuplicates();
    {
        // Done before the thread starts, so an early take() waits instead of finding nothing.
        std::lock_guard lock(handover().mutex);
        for (const QString& name : names)
            handover().coming.insert(name);
    }
    m_worker = std::thread([this, names = std::move(names)] {
        for (const QString& name : names) {
            // After a stop the remaining names still pass through undrawn, so each leaves coming
            // and a waiting take() wakes.
            Image image = m_stopping ? Image() : Image::drawNamed(name);
            std::lock_guard lock(handover().mutex);
            handover().coming.remove(name);
            if (!image.isNull()) handover().ready.insert(name, std::move(image));
            handover().drawn.notify_all();
        }
    });
}

NamedImagesInAdvance::~NamedImagesInAdvance() {
    m_stopping = true;
    m_worker.join();
}

std::optional<Image> NamedImagesInAdvance::take(const QString& name) {
    std::unique_lock lock(handover().mutex);
    handover().drawn.wait(lock, [&] { return !handover().coming.contains(name); });
    const auto found = handover().ready.constFind(name);
    if (found == handover().ready.constEnd()) return std::nullopt;
    Image image = *found;
    handover().ready.erase(found);
    return image;
}

} // namespace uip
