/*
 * Launches an Xvfb process, finds windows on it, sends it timed input and collects the damage it
 * reports. The constructor goes from server to connections to damage subscription to reader
 * thread, and the destructor undoes this beginning with the thread. Window queries, input and
 * pixel reads go through m_input on the caller's thread, while readDamage() has m_damageDisplay to
 * itself once started. The two sides meet in m_damage, guarded by m_lock. Input and damage are
 * stamped with the same clock, so a time returned by an input method can be passed to
 * damageSince().
 */
#include "XSession.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// Xvfb writes its display number to the descriptor once it accepts connections; with every core
// busy that takes it 11-13 s (its keymap compiler runs first), so it is given a minute.
std::string startServer(pid_t& server) {
    int numberPipe[2];
    if (::pipe(numberPipe) != 0) return {};
    server = ::fork();
    if (server == 0) {
        ::close(numberPipe[0]);
        // The pipe's write end stays open across exec, so Xvfb only needs its number as text.
        const std::string fd = std::to_string(numberPipe[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(numberPipe[1]);
    // The parent has closed its own write end, so if Xvfb exits early the read meets end of file
    // instead of waiting out the minute. The bytes '9', '9', newline give ":99"; no digits give an
    // empty name. The timeout applies to each byte.
    std::string number;
    pollfd reader{numberPipe[0], POLLIN, 0};
    char c;
    while (::poll(&reader, 1, 60000) == 1 && ::read(numberPipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(numberPipe[0]);
    return number.empty() ? std::string() : ":" + number;
}

} // namespace

XSession::XSession() {
    m_name = startServer(m_server);
    // On an early return no thread runs and ok() is false, but m_server keeps any started process
    // for the destructor to end.
    if (m_name.empty()) return;
    m_input = XOpenDisplay(m_name.c_str());
    m_damageDisplay = XOpenDisplay(m_name.c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    if (!m_input || !m_damageDisplay || !XTestQueryExtension(m_input, &event, &error, &major, &minor) ||
        !XDamageQueryExtension(m_damageDisplay, &m_damageEventBase, &error)) {
        // Nulling the pointers makes ok() false and keeps the destructor from closing a connection
        // twice.
        if (m_input) XCloseDisplay(std::exchange(m_input, nullptr));
        if (m_damageDisplay) XCloseDisplay(std::exchange(m_damageDisplay, nullptr));
        return;
    }
    // The root's damage takes in every window's drawing: no compositor runs.
    XDamageCreate(m_damageDisplay, DefaultRootWindow(m_damageDisplay), XDamageReportRawRectangles);
    // The round trip makes sure the server has the damage request before the constructor returns,
    // so later drawing is reported.
    XSync(m_damageDisplay, False);
    m_reader = std::thread([this] { readDamage(); });
}

XSession::~XSession() {
    // The reader must be joined before its connection closes. The server goes last, because Xlib
    // ends the process when a connection in use is lost.
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
    if (m_input) XCloseDisplay(m_input);
    if (m_damageDisplay) XCloseDisplay(m_damageDisplay);
    if (m_server > 0) {
        ::kill(m_server, SIGTERM);
        ::waitpid(m_server, nullptr, 0);
    }
}

void XSession::readDamage() {
    pollfd connection{ConnectionNumber(m_damageDisplay), POLLIN, 0};
    while (!m_stop) {
        // XPending comes first because events already in Xlib's queue would not wake poll. The 50
        // ms timeout bounds how long m_stop goes unnoticed.
        if (!XPending(m_damageDisplay) && ::poll(&connection, 1, 50) <= 0) continue;
        while (XPending(m_damageDisplay)) {
            XEvent event;
            XNextEvent(m_damageDisplay, &event);
            if (event.type != m_damageEventBase + XDamageNotify) continue;
            const auto& notice = reinterpret_cast<const XDamageNotifyEvent&>(event);
            // This thread alone appends, stamping under the lock, so m_damage stays in time order
            // and lastDamage() can take the back.
            std::lock_guard lock(m_lock);
            m_damage.push_back(
                {Clock::now(), {notice.area.x, notice.area.y, notice.area.width, notice.area.height}});
        }
    }
}

std::optional<ScreenRect> XSession::findWindow(const std::string& windowClass) {
    // A window may go between the list and the question about it: that is no error here.
    XSync(m_input, False);
    // The handler is process-wide. The sync before it delivers earlier errors to the previous
    // handler; the one after the search brings in the search's own errors before that handler
    // returns.
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const auto found = findWindowWhileErrorsAreIgnored(windowClass);
    XSync(m_input, False);
    XSetErrorHandler(previous);
    return found;
}

std::optional<ScreenRect> XSession::findWindowWhileErrorsAreIgnored(const std::string& windowClass) {
    const Window root = DefaultRootWindow(m_input);
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    std::optional<ScreenRect> found;
    if (XQueryTree(m_input, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            XClassHint hint{};
            if (!XGetWindowAttributes(m_input, children[i], &attributes) ||
                attributes.map_state != IsViewable || !XGetClassHint(m_input, children[i], &hint))
                continue;
            // The match is exact, on the res_name part of the class hint, and a window 200 pixels
            // wide or less is passed over. Positions are relative to the root, hence screen
            // coordinates.
            if (hint.res_name && windowClass == hint.res_name && attributes.width > 200)
                found = ScreenRect{attributes.x, attributes.y, attributes.width, attributes.height};
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        XFree(children);
    }
    return found;
}

std::optional<ScreenRect> XSession::waitForWindow(const std::string& windowClass, std::chrono::seconds wait) {
    const auto until = Clock::now() + wait;
    while (Clock::now() < until) {
        if (const auto found = findWindow(windowClass)) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

std::optional<Clock::time_point> XSession::waitForNoWindow(const std::string& windowClass,
                                                           std::chrono::seconds wait) {
    const auto until = Clock::now() + wait;
    while (Clock::now() < until) {
        // A window that was never there counts as gone at once, so wait for it to appear first.
        // The short sleep below keeps the returned time close to the real one.
        if (!findWindow(windowClass)) return Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

std::vector<Damage> XSession::damageSince(Clock::time_point from) const {
    std::lock_guard lock(m_lock);
    std::vector<Damage> since;
    for (const Damage& damage : m_damage)
        if (damage.at >= from) since.push_back(damage);
    return since;
}

std::optional<Clock::time_point> XSession::lastDamage() const {
    std::lock_guard lock(m_lock);
    if (m_damage.empty()) return std::nullopt;
    return m_damage.back().at;
}

std::optional<Clock::time_point> XSession::waitForQuiet(std::chrono::milliseconds quiet,
                                                        std::chrono::milliseconds limit) {
    const auto start = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        const auto last = lastDamage();
        // Quiet counts from the call at the earliest: with `quiet` at 200 ms, damage from long
        // before still means a 200 ms wait, and damage 150 ms into the call moves the return to
        // about 350 ms. The result is empty at the limit, but also when no damage was ever
        // recorded.
        if (now - std::max(last.value_or(start), start) >= quiet) return last;
        if (now - start >= limit) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Clock::time_point XSession::movePointer(int x, int y) {
    // Stamped before sending, so damage caused by the motion cannot carry an earlier time. XFlush
    // sends the request without waiting for a reply.
    const auto at = Clock::now();
    XTestFakeMotionEvent(m_input, DefaultScreen(m_input), x, y, CurrentTime);
    XFlush(m_input);
    return at;
}

Clock::time_point XSession::button(unsigned button, bool press) {
    const auto at = Clock::now();
    XTestFakeButtonEvent(m_input, button, press ? True : False, CurrentTime);
    XFlush(m_input);
    return at;
}

Clock::time_point XSession::click(unsigned number) {
    const auto at = Clock::now();
    XTestFakeButtonEvent(m_input, number, True, CurrentTime);
    XTestFakeButtonEvent(m_input, number, False, CurrentTime);
    XFlush(m_input);
    return at;
}

Clock::time_point XSession::key(unsigned long keysym, bool control, bool shift) {
    const KeyCode code = XKeysymToKeycode(m_input, keysym);
    const KeyCode controlCode = XKeysymToKeycode(m_input, XK_Control_L);
    const KeyCode shiftCode = XKeysymToKeycode(m_input, XK_Shift_L);
    if (control) XTestFakeKeyEvent(m_input, controlCode, True, CurrentTime);
    if (shift) XTestFakeKeyEvent(m_input, shiftCode, True, CurrentTime);
    // Key lookups and modifier presses go out before the stamp, so the time is that of the key
    // itself. Modifiers are released afterwards, in reverse order.
    XFlush(m_input);
    const auto at = Clock::now();
    XTestFakeKeyEvent(m_input, code, True, CurrentTime);
    XTestFakeKeyEvent(m_input, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(m_input, shiftCode, False, CurrentTime);
    if (control) XTestFakeKeyEvent(m_input, controlCode, False, CurrentTime);
    XFlush(m_input);
    return at;
}

std::vector<uint32_t> XSession::pixels(const ScreenRect& area) {
    std::vector<uint32_t> out;
    // The rectangle must lie within the screen, or the server answers with an error. Pixels are
    // stored row by row: at width 100, column 3 of row 2 is element 203.
    XImage* image =
        XGetImage(m_input, DefaultRootWindow(m_input), area.x, area.y, static_cast<unsigned>(area.width),
                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!image) return out;
    out.reserve(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return out;
}

} // namespace bench
