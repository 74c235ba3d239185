// The user's settings. Registered defaults answer for every key the user has not set; values that
// are set persist in an XML property list (by default $XDG_CONFIG_HOME/morva/Morva.plist), written
// to a temporary file beside it and renamed over it. A file that cannot be read is set aside and
// the registered defaults answer, so a damaged file never stops the application.
// Any thread may read and write; changes are announced on the default notification centre.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace foundation {

class UserDefaults {
public:
    // Posted with the store as object and the changed key under "key" in the user info.
    static constexpr const char* didChangeNotification = "UserDefaultsDidChange";

    // The application's store at standardPath(), made on first use.
    static UserDefaults& standard();
    static std::string standardPath();

    // Loads the values stored at path; a missing file means no values yet.
    explicit UserDefaults(std::string path);
    // Writes what has not been written yet.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Adds to the registration domain; stored values keep precedence and nothing is written.
    void registerDefaults(const PlistValue::Dictionary& defaults);

    // The stored value, else the registered one, else nothing.
    std::optional<PlistValue> objectForKey(const std::string& key) const;
    // Typed reads with the platform's conversions; 0, false or "" when the key is absent or holds
    // a value of another kind.
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;

    void setObjectForKey(PlistValue value, const std::string& key);
    void setBoolForKey(bool value, const std::string& key) { setObjectForKey(value, key); }
    void setIntegerForKey(int64_t value, const std::string& key) { setObjectForKey(value, key); }
    void setFloatForKey(float value, const std::string& key) { setObjectForKey(double(value), key); }
    void setDoubleForKey(double value, const std::string& key) { setObjectForKey(value, key); }
    // The registered value, if any, answers again.
    void removeObjectForKey(const std::string& key);

    // Writes pending changes now; false (logged) when the file cannot be written, in which case
    // the values stay and the next change or call tries again. Changes are also written on their
    // own from the main queue soon after they are made.
    bool synchronize();
    // Writes pending changes on a worker, begun at once, for callers that must not wait for the
    // disk. Writes stay in the order their values were taken; the store waits for this one
    // before it goes. A failure is logged and, as above, tried again later.
    void synchronizeInBackground();

    // Calls the handler on the main thread whenever key is set or removed, until the token goes.
    [[nodiscard]] NotificationCenter::Observer observeKey(const std::string& key,
                                                          std::function<void()> handler);

    // Called once, on the thread of the write, when a write first fails, with the errno value it
    // failed with: the settings then last only while the process runs unless a later write works.
    void setWriteFailureHandler(std::function<void(int reason)> handler);

    const std::string& path() const { return m_path; }
    // Set when the file at path could not be read when the store was made: why, and where it was
    // set aside (empty when it could not be moved: the next write replaces it).
    struct DamagedFile {
        std::string reason;
        std::string setAsideAt;
    };
    const std::optional<DamagedFile>& damagedFile() const { return m_damagedFile; }

private:
    void load();
    void changed(const std::string& key);

    const std::string m_path;
    std::optional<DamagedFile> m_damagedFile;
    mutable std::mutex m_mutex;
    // Held across a whole write, from taking the values on: one write at a time, in order.
    std::mutex m_writeMutex;
    std::condition_variable m_backgroundWriteEnded;
    int m_backgroundWrites = 0;
    PlistValue::Dictionary m_registered;
    PlistValue::Dictionary m_values;
    bool m_dirty = false;
    bool m_writeScheduled = false;
    std::function<void(int)> m_writeFailureHandler;
    bool m_writeFailureTold = false;
    // Lets a scheduled write find out that the store has gone.
    std::shared_ptr<UserDefaults*> m_self = std::make_shared<UserDefaults*>(this);
};

} // namespace foundation
