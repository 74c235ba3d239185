// The notification centre: named notifications with a sender and user info, delivered on the main
// thread to the observers of that name (and, when they asked for one, of that sender).
// An observation lasts as long as its owner keeps the token addObserver returns; the centre holds
// it weakly, so an observer that goes away is never called again. Any thread may post or observe.
#pragma once

#include "platform/foundation/PropertyList.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace foundation {

struct Notification {
    std::string name;
    // The sender's identity; the centre only compares it.
    const void* object = nullptr;
    PlistValue::Dictionary userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    struct Observation;
    using Observer = std::shared_ptr<Observation>;

    // Lives for the whole process. Any other centre must outlive what other threads post to it.
    static NotificationCenter& defaultCenter();

    // Observes notifications called name (every name when empty) sent by object (any sender when
    // nullptr). The handler runs on the main thread until the returned token is dropped.
    [[nodiscard]] Observer addObserver(std::string name, const void* object, Handler handler);

    // Delivers at once when called on the main thread, otherwise from the main queue.
    void post(Notification notification);
    void post(std::string name, const void* object = nullptr, PlistValue::Dictionary userInfo = {});

private:
    void deliver(const Notification& notification);

    std::mutex m_mutex;
    std::vector<std::weak_ptr<Observation>> m_observations;
};

} // namespace foundation
