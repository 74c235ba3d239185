// The engine's logger, on standard error. fflog always writes; log writes only while logging is
// enabled (off unless a tool or a test turns it on). Callable from any thread.
#pragma once

#include <cstdarg>
#include <string>

namespace vesk::utils::log {

void enableLogging();
void disableLogging();
bool loggingEnabled();

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fflog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// fflog with the arguments already gathered, for loggers with a switch of their own.
void vfflog(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
[[noreturn]] void dielog(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void logAndAbort(const std::string& message);

// For a person reading a terminal: every warning and alert is one plain line ("morva: ..."), each
// different warning once, without time, signature or line. Off by default: tools, tests and logs
// written to a file keep the full shapes.
void usePlainLines(bool plain);
// A warning (VESK_WARN) from the function with this signature, at this line.
void warn(const char* signature, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A developer's trace (each failure made leaves one), written where the full shapes are; a
// terminal that gets plain lines shows it only while logging is enabled.
void trace(const std::string& message);
// A trace (VESK_TRACE) from the function with this signature, at this line.
void trace(const char* signature, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// What an alert told the user: "[ALERT] <message>\n<informative text>", or one plain line.
void alert(const std::string& message, const std::string& informativeText);

} // namespace vesk::utils::log

// "[WARN] <signature> [<line>] {\n\t<message>\n}\n", the engine's warning shape.
#define VESK_WARN(message, ...)                                                                              \
    ::vesk::utils::log::warn(__PRETTY_FUNCTION__, __LINE__, message __VA_OPT__(, ) __VA_ARGS__)
// "[TRACE] <signature> [<line>] {\n\t<message>\n}\n": what a developer follows of a failure that
// its handler tells the user.
#define VESK_TRACE(message, ...)                                                                             \
    ::vesk::utils::log::trace(__PRETTY_FUNCTION__, __LINE__, message __VA_OPT__(, ) __VA_ARGS__)
