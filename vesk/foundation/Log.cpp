/*
 * Turns printf-style calls into text on standard error, in a shape that g_plainLines picks for
 * warnings and alerts. Full messages are formatted first and then stamped by write; plain ones are
 * squeezed by oneLine and printed by writePlain. g_loggingEnabled gates log, and trace too while
 * lines are plain. Both switches are atomics read without the lock, while g_writeMutex keeps
 * output from different threads apart.
 */
#include "vesk/foundation/Log.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>

namespace vesk::utils::log {

namespace {

std::atomic<bool> g_loggingEnabled{false};
std::atomic<bool> g_plainLines{false};
// Guards the stderr writes and also the set of warnings already told in warn. It is not recursive,
// so nothing that holds it may call write or writePlain.
std::mutex g_writeMutex;

std::string format(const char* format, va_list args) {
    // The measuring pass uses up the list it reads, so it gets a copy and args stays fresh for the
    // real pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // Zero is an empty message and a negative length a formatting error; both give an empty
    // string.
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// One line per call with a time and process prefix, as the system log shows it.
void write(const std::string& message) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part of the second that strftime cannot print: 1234567 ms gives 567.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::lock_guard lock(g_writeMutex);
    std::fprintf(stderr, "%s.%03d morva[%d] %s\n", stamp, static_cast<int>(millis),
                 static_cast<int>(getpid()), message.c_str());
    std::fflush(stderr);
}

// Line breaks and tabs become spaces, runs of them one, and none at either end.
std::string oneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        const bool space = c == '\n' || c == '\t' || c == '\r' || c == ' ';
        // Skipping a space while the line is empty trims the start, and skipping one after a space
        // collapses runs: " a\n\tb " becomes "a b " here, and the loop below drops the last space.
        if (space && (line.empty() || line.back() == ' ')) continue;
        line += space ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

void writePlain(const std::string& text) {
    std::lock_guard lock(g_writeMutex);
    std::fprintf(stderr, "morva: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace

void usePlainLines(bool plain) {
    g_plainLines = plain;
}

void warn(const char* signature, int line, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string message = format(fmt, args);
    va_end(args);
    if (!g_plainLines) {
        write("[WARN] " + std::string(signature) + " [" + std::to_string(line) + "] {\n\t" + message +
              "\n}\n");
        return;
    }
    // A failure met again and again (a sound server that is not there, asked every second) is one
    // thing that went wrong.
    static std::set<std::string> told;
    // The squeezed text alone is the key, without signature or line, so the same words from two
    // places are told once.
    const std::string text = oneLine(message);
    {
        // The inner scope releases the mutex before writePlain takes it again; without it the
        // thread would lock against itself.
        std::lock_guard lock(g_writeMutex);
        if (!told.insert(text).second) return;
    }
    writePlain(text);
}

void trace(const std::string& message) {
    if (g_plainLines && !g_loggingEnabled) return;
    write(message);
}

void trace(const char* signature, int line, const char* fmt, ...) {
    if (g_plainLines && !g_loggingEnabled) return;
    va_list args;
    va_start(args, fmt);
    const std::string message = format(fmt, args);
    va_end(args);
    write("[TRACE] " + std::string(signature) + " [" + std::to_string(line) + "] {\n\t" + message + "\n}\n");
}

void alert(const std::string& message, const std::string& informativeText) {
    if (g_plainLines) {
        // A title without a full stop reads on into its text after a colon.
        const std::string title = oneLine(message), text = oneLine(informativeText);
        // "Disk full" with "Free some space" gives "Disk full: Free some space"; "Disk full."
        // gives "Disk full. Free some space".
        const bool sentence =
            !title.empty() && std::string_view(".!?").find(title.back()) != std::string_view::npos;
        writePlain(text.empty() ? title : title + (sentence || title.empty() ? " " : ": ") + text);
        return;
    }
    std::lock_guard lock(g_writeMutex);
    std::fprintf(stderr, "[ALERT] %s\n%s\n", message.c_str(), informativeText.c_str());
    std::fflush(stderr);
}

void enableLogging() {
    g_loggingEnabled = true;
}
void disableLogging() {
    g_loggingEnabled = false;
}
bool loggingEnabled() {
    return g_loggingEnabled;
}

void log(const char* fmt, ...) {
    if (!g_loggingEnabled) return;
    va_list args;
    va_start(args, fmt);
    write(format(fmt, args));
    va_end(args);
}

void fflog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    write(format(fmt, args));
    va_end(args);
}

void vfflog(const char* fmt, va_list args) {
    // The list is used up here, so the caller must not read from it again, but still owes its
    // va_end.
    write(format(fmt, args));
}

void dielog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    write(format(fmt, args));
    va_end(args);
    std::abort();
}

void logAndAbort(const std::string& message) {
    // write flushes before it returns, so the message is out before the abort, which runs no
    // destructors.
    write(message);
    std::abort();
}

} // namespace vesk::utils::log
