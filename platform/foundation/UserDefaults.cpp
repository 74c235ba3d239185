/*
 * Keeps settings in two maps under one mutex, where stored values win over registered ones, and
 * saves the stored ones to a property list. A change marks the store dirty, queues a write on the
 * main queue unless one is already waiting, and then posts a notification. synchronize() copies
 * the values under m_mutex and writes them to disk with only m_writeMutex held. Where both mutexes
 * are needed, m_writeMutex is taken first.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/dispatch/Dispatch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <utility>

namespace foundation {

namespace {

std::string configHome() {
    // XDG: an unset, empty or relative XDG_CONFIG_HOME means ~/.config.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    // With HOME unset or empty too, the settings go to /tmp/.config.
    return std::string(home && home[0] ? home : "/tmp") + "/.config";
}

void logProblem(const std::string& message) {
    std::fprintf(stderr, "user defaults: %s\n", message.c_str());
}

} // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(standardPath());
    return defaults;
}

std::string UserDefaults::standardPath() {
    return configHome() + "/morva/Morva.plist";
}

UserDefaults::UserDefaults(std::string path) : m_path(std::move(path)) {
    load();
}

UserDefaults::~UserDefaults() {
    {
        // Background writes hold a plain pointer to this store, so it must outlive the last of
        // them.
        std::unique_lock lock(m_mutex);
        m_backgroundWriteEnded.wait(lock, [this] { return m_backgroundWrites == 0; });
    }
    synchronize();
}

void UserDefaults::load() {
    std::error_code ec;
    if (!std::filesystem::exists(m_path, ec)) return;
    std::string error;
    auto root = readPropertyList(m_path, &error);
    if (root && root->dictionary()) {
        m_values = *root->dictionary();
        return;
    }
    if (root) error = "its top level is not a dictionary";
    // Keep the damaged file for whoever wants to look at it; the next save starts afresh.
    const std::string aside = m_path + ".damaged-" + std::to_string(std::time(nullptr));
    std::filesystem::rename(m_path, aside, ec);
    m_damagedFile = DamagedFile{error, ec ? std::string() : aside};
    logProblem("cannot read " + m_path + " (" + error + "); " +
               (ec ? "could not move it aside: " + ec.message() : "moved it to " + aside) +
               "; using the registered defaults");
}

void UserDefaults::registerDefaults(const PlistValue::Dictionary& defaults) {
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : defaults)
        m_registered.insert_or_assign(key, value);
}

std::optional<PlistValue> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    if (auto it = m_values.find(key); it != m_values.end()) return it->second;
    if (auto it = m_registered.find(key); it != m_registered.end()) return it->second;
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto value = objectForKey(key);
    // A stored value that does not convert gives false, not the registered default: objectForKey()
    // has already settled on the stored one.
    return value ? value->toBool().value_or(false) : false;
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value ? value->toInt64().value_or(0) : 0;
}

float UserDefaults::floatForKey(const std::string& key) const {
    return float(doubleForKey(key));
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value ? value->toDouble().value_or(0.0) : 0.0;
}

std::string UserDefaults::stringForKey(const std::string& key) const {
    auto value = objectForKey(key);
    return value && value->string() ? *value->string() : std::string();
}

void UserDefaults::setObjectForKey(PlistValue value, const std::string& key) {
    {
        std::lock_guard lock(m_mutex);
        m_values.insert_or_assign(key, std::move(value));
    }
    // Called after the lock is released, because changed() takes the same non-recursive mutex.
    changed(key);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    {
        std::lock_guard lock(m_mutex);
        // Removing a key that has no stored value writes nothing and notifies nobody.
        if (m_values.erase(key) == 0) return;
    }
    changed(key);
}

void UserDefaults::changed(const std::string& key) {
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        m_dirty = true;
        schedule = !m_writeScheduled;
        m_writeScheduled = true;
    }
    // One write per burst of changes (a dragged slider sets a value many times a second).
    if (schedule) {
        // The queued block holds only a weak pointer, so it neither keeps the store alive nor
        // writes once the store is gone.
        dispatch::mainQueue()->async([self = std::weak_ptr<UserDefaults*>(m_self)] {
            if (auto alive = self.lock()) (*alive)->synchronize();
        });
    }
    // Posted with m_mutex released, so an observer may read or change settings from its handler.
    NotificationCenter::defaultCenter().post(didChangeNotification, this, {{"key", key}});
}

bool UserDefaults::synchronize() {
    // The values are taken while this write holds the write lock, so a later write always carries
    // later values; reads and changes wait only for the copy, never for the disk.
    std::lock_guard writing(m_writeMutex);
    PlistValue::Dictionary values;
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the copy is taken: a change made during the disk write then queues a
        // write of its own.
        m_writeScheduled = false;
        if (!m_dirty) return true;
        values = m_values;
        m_dirty = false;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ec);
    // create_directories() reports through ec, while the reason below is read from errno.
    if (ec) errno = ec.value();
    std::string error;
    if (ec || !writePropertyListAtomically(PlistValue(std::move(values)), m_path, &error)) {
        // Taken before anything is logged, since logging may change errno; EIO stands in when no
        // cause was recorded.
        const int reason = errno != 0 ? errno : EIO;
        std::function<void(int)> tell;
        {
            std::lock_guard lock(m_mutex);
            // The copied values did not reach the disk, so the store counts as unsaved again.
            m_dirty = true;
            // The exchange yields false only at the first failure, so later ones leave tell empty.
            if (!std::exchange(m_writeFailureTold, true)) tell = m_writeFailureHandler;
        }
        logProblem(ec ? "cannot make the folder of " + m_path + ": " + ec.message() : error);
        // m_mutex is free here but m_writeMutex is still held, so the handler may read settings
        // but must not call synchronize().
        if (tell) tell(reason);
        return false;
    }
    return true;
}

void UserDefaults::setWriteFailureHandler(std::function<void(int reason)> handler) {
    std::lock_guard lock(m_mutex);
    m_writeFailureHandler = std::move(handler);
}

void UserDefaults::synchronizeInBackground() {
    {
        std::lock_guard lock(m_mutex);
        // Counted before the block is queued, so that a destructor starting right afterwards
        // already waits for it.
        ++m_backgroundWrites;
    }
    dispatch::globalQueue()->async([this] {
        (void)synchronize();
        std::lock_guard lock(m_mutex);
        --m_backgroundWrites;
        // Notified under the lock, so the destructor cannot end its wait and destroy the condition
        // variable during this call.
        m_backgroundWriteEnded.notify_all();
    });
}

NotificationCenter::Observer UserDefaults::observeKey(const std::string& key, std::function<void()> handler) {
    return NotificationCenter::defaultCenter().addObserver(
        didChangeNotification, this, [key, handler = std::move(handler)](const Notification& notification) {
            // The handler is registered for every change of this store, so other keys are filtered
            // out here.
            auto it = notification.userInfo.find("key");
            if (it != notification.userInfo.end() && it->second.string() && *it->second.string() == key)
                handler();
        });
}

} // namespace foundation
