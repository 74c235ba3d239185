#include "testsupport/ToneMeasure.h"

#include <cmath>
#include <cstddef>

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

} // namespace testsupport
