#include "vesk/foundation/optional.h"

#include "vesk/foundation/Log.h"

#include <algorithm>
#include <cstdlib>
#include <execinfo.h>

namespace pxo {

namespace {

// Line breaks as spaces and none at the end: one line of the log per failure.
std::string onOneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

Error::Error(const int32_t& code, const std::string& context, const std::string& description)
    : code(code), context(context), description(description) {
    vesk::utils::log::trace("[!] pxo::Error: " + std::to_string(code) + " - " + onOneLine(context) + " - " +
                            onOneLine(description));
    recordCallstack();
}

void Error::recordCallstack() {
    constexpr int kMaxFrames = 128;
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols) return; // out of memory: the error itself still stands
    callstack.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        callstack.emplace_back(symbols[i]);
    std::free(symbols);
}

} // namespace pxo
