#include "platform/foundation/NotificationCenter.h"

#include "platform/dispatch/Dispatch.h"

#include <algorithm>

namespace foundation {

struct NotificationCenter::Observation {
    std::string name;
    const void* object;
    Handler handler;
};

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: notifications may still be queued on the main queue at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Observer NotificationCenter::addObserver(std::string name, const void* object,
                                                             Handler handler) {
    auto observation =
        std::make_shared<Observation>(Observation{std::move(name), object, std::move(handler)});
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observations, [](const auto& entry) { return entry.expired(); });
    m_observations.push_back(observation);
    return observation;
}

void NotificationCenter::post(Notification notification) {
    if (dispatch::isMainThread()) {
        deliver(notification);
        return;
    }
    dispatch::mainQueue()->async([this, notification = std::move(notification)] { deliver(notification); });
}

void NotificationCenter::post(std::string name, const void* object, PlistValue::Dictionary userInfo) {
    post(Notification{std::move(name), object, std::move(userInfo)});
}

void NotificationCenter::deliver(const Notification& notification) {
    std::vector<std::weak_ptr<Observation>> observations;
    {
        std::lock_guard lock(m_mutex);
        observations = m_observations;
    }
    // Each observation is locked only when its turn comes, so one that an earlier handler dropped
    // is not called; handlers may add and drop observations freely.
    for (const auto& entry : observations) {
        auto observation = entry.lock();
        if (!observation) continue;
        if (!observation->name.empty() && observation->name != notification.name) continue;
        if (observation->object && observation->object != notification.object) continue;
        observation->handler(notification);
    }
}

} // namespace foundation
