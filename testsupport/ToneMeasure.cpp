#include "testsupport/ToneMeasure.h"

#include <cmath>

namespace testsupport {

double zeroCrossingFrequency(const std::vector<float>& samples, double rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    return crossings > 0 ? crossings * rate / (last - first) : 0;
}

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (const float s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

// Amplitude and phase of the sine that best fits `window` samples from `begin`:
// x[i] ~ a sin(w i) + b cos(w i), by correlation with both.
ToneStretch fitAt(const std::vector<float>& samples, size_t begin, size_t window, double step,
                  double& phase) {
    double a = 0, b = 0, ss = 0, cc = 0, sc = 0;
    for (size_t i = begin; i < begin + window; ++i) {
        const double s = std::sin(step * double(i)), c = std::cos(step * double(i));
        a += samples[i] * s;
        b += samples[i] * c;
        ss += s * s;
        cc += c * c;
        sc += s * c;
    }
    // Solve the two normal equations; the window spans whole-ish periods, so they are well posed.
    const double det = ss * cc - sc * sc;
    const double sinPart = (a * cc - b * sc) / det, cosPart = (b * ss - a * sc) / det;
    phase = std::atan2(cosPart, sinPart);
    return ToneStretch{begin, 0, std::hypot(sinPart, cosPart)};
}

} // namespace

ToneStretch longestUnbrokenTone(const std::vector<float>& samples, double frequency, double rate,
                                double tolerance) {
    const double step = kTwoPi * frequency / rate;
    // Four periods: long enough for a steady fit, short enough to start right after a splice.
    const auto window = static_cast<size_t>(std::ceil(4 * rate / frequency));
    ToneStretch longest;
    for (size_t at = 0; at + window <= samples.size();) {
        double phase = 0;
        ToneStretch stretch = fitAt(samples, at, window, step, phase);
        size_t end = at;
        if (stretch.amplitude > 2 * tolerance)
            while (end < samples.size() &&
                   std::fabs(samples[end] - stretch.amplitude * std::sin(step * double(end) + phase)) <=
                       tolerance)
                ++end;
        stretch.length = end - at;
        if (stretch.length > longest.length) longest = stretch;
        // A fit that does not hold over its own window straddles a break: look again just past it.
        at = stretch.length >= window ? end : at + std::max<size_t>(1, stretch.length) + 1;
    }
    return longest;
}

} // namespace testsupport
