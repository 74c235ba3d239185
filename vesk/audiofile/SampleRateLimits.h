// The sample rates a sound file may state to be read or inspected. A header that claims a rate
// outside them is damaged or hostile: converting from it would take unbounded time and memory.
#pragma once

#include "vesk/foundation/optional.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace vesk {

inline constexpr double kLowestFileSampleRate = 1;
inline constexpr double kHighestFileSampleRate = 768000;

// The error code of a refused rate.
inline constexpr int32_t kUnreadableSampleRateError = 25;

inline bool isReadableFileSampleRate(double rate) {
    return rate >= kLowestFileSampleRate && rate <= kHighestFileSampleRate;
}

// Empty for a readable rate; otherwise what is wrong with it, as the end of a sentence that
// starts with the file.
inline std::string fileSampleRateProblem(double rate) {
    if (isReadableFileSampleRate(rate)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", rate);
    return std::string("states a sample rate of ") + text +
           " Hz, outside the 1 Hz to 768 kHz a sound file can have.";
}

// Refuses a file whose stated rate lies outside the readable ones, naming the file and the rate.
inline status checkFileSampleRate(double rate, const std::string& path) {
    const std::string problem = fileSampleRateProblem(rate);
    if (problem.empty()) return true;
    return PXO_ERROR(kUnreadableSampleRateError, "The file located at '" + path + "' " + problem);
}

} // namespace vesk
