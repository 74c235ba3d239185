#include "vesk/foundation/Log.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <unistd.h>

namespace vesk::utils::log {

namespace {

std::atomic<bool> g_loggingEnabled{false};
std::mutex g_writeMutex;

std::string format(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// One line per call with a time and process prefix, as the system log shows it.
void write(const std::string& message) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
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

} // namespace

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
    write(message);
    std::abort();
}

} // namespace vesk::utils::log
