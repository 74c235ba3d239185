/*
 * Decides from the spread of one window whether a silence opens or closes. The whole window
 * settles whether there is a change; a second pass then finds the frame where it happens. The open
 * state lives in the caller's variables, so windows should be passed in order.
 */
#include "vesk_v1/v1_SilenceDetection.h"

#include <cmath>

namespace v1_vesk {

namespace {

// The first k (1-based) whose running deviation over the first k values passes the test, or 0.
template <typename Test>
size_t firstRunningDeviation(const std::vector<float>& window, double mean, Test test) {
    // The mean is that of the whole window, not of the first k values, so the last k gives the
    // window's own deviation.
    double squares = 0;
    for (size_t k = 1; k <= window.size(); ++k) {
        const double difference = window[k - 1] - mean;
        squares += difference * difference;
        if (test(std::sqrt(squares / static_cast<double>(k)))) return k;
    }
    return 0;
}

} // namespace

bool detectSilence(const std::vector<float>& window, Int64 windowStart, double threshold, bool& inSilence,
                   Int64& silenceStart, Int64& silenceEnd) {
    if (window.empty()) return false;
    const auto count = static_cast<double>(window.size());
    double sum = 0;
    for (float value : window)
        sum += value;
    const double mean = sum / count;
    double squares = 0;
    for (float value : window)
        squares += (value - mean) * (value - mean);
    const double deviation = std::sqrt(squares / count);

    if (deviation <= threshold && !inSilence) {
        // For {0.4, 0, 0, 0} the mean is 0.1 and the running deviations are about 0.3, 0.22, 0.19
        // and 0.17; with a threshold of 0.2 the third passes, so a window starting at 1000 opens
        // the silence at 1002.
        const size_t k = firstRunningDeviation(window, mean, [&](double p) { return p <= threshold; });
        inSilence = true;
        silenceStart = windowStart + static_cast<Int64>(k) - 1;
        return false;
    }
    if (deviation > threshold && inSilence) {
        const size_t k = firstRunningDeviation(window, mean, [&](double p) { return p > threshold; });
        inSilence = false;
        silenceEnd =
            k ? windowStart + static_cast<Int64>(k) - 1 : windowStart + static_cast<Int64>(window.size());
        return true;
    }
    // A window holding a NaN also ends here, because its deviation is NaN and fails both
    // comparisons.
    return false;
}

} // namespace v1_vesk
