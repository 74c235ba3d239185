// A private virtual X server seen from outside any program on it, the same for every program: input
// sent through XTest, and every change of the screen's pixels as the server's damage reports it,
// timed when it reaches us. One bench thread drives it; the damage is read on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

using Display = struct _XDisplay;

namespace bench {

using Clock = std::chrono::steady_clock;

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool intersects(const ScreenRect& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }
};

// One damaged rectangle, timed when its report was read.
struct Damage {
    Clock::time_point at;
    ScreenRect area;
};

class XSession {
public:
    // Starts Xvfb on a free display number (1280 x 800, 24 bits) and connects twice: one
    // connection sends input, the other reads the damage. Check ok() before use.
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return m_input && m_damageDisplay; }
    // ":N", for the programs to start on it.
    const std::string& displayName() const { return m_name; }

    // The first top-level window whose class is `windowClass`, once it maps; nothing after the wait.
    std::optional<ScreenRect> waitForWindow(const std::string& windowClass, std::chrono::seconds wait);
    // When the last viewable top-level window of `windowClass` was seen gone; nothing after the wait.
    std::optional<Clock::time_point> waitForNoWindow(const std::string& windowClass,
                                                     std::chrono::seconds wait);

    // Every damage report read since the session began or the last clear.
    std::vector<Damage> damageSince(Clock::time_point from) const;
    std::optional<Clock::time_point> lastDamage() const;
    // Waits until no damage came for `quiet`, at most `limit`; the time of the last damage then.
    std::optional<Clock::time_point> waitForQuiet(std::chrono::milliseconds quiet,
                                                  std::chrono::milliseconds limit);

    // Input, sent at once; each returns the time it was sent.
    Clock::time_point movePointer(int x, int y);
    Clock::time_point button(unsigned button, bool press);
    Clock::time_point click(unsigned button); // press and release
    // A key by its keysym, with Control and Shift held around it as asked.
    Clock::time_point key(unsigned long keysym, bool control, bool shift);

    // The screen's pixels in the rectangle, 32 bits a pixel.
    std::vector<uint32_t> pixels(const ScreenRect& area);

private:
    std::optional<ScreenRect> findWindow(const std::string& windowClass);
    std::optional<ScreenRect> findWindowWhileErrorsAreIgnored(const std::string& windowClass);
    void readDamage();

    pid_t m_server = -1;
    std::string m_name;
    Display* m_input = nullptr;
    Display* m_damageDisplay = nullptr;
    int m_damageEventBase = 0;
    mutable std::mutex m_lock;
    std::vector<Damage> m_damage;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

} // namespace bench
