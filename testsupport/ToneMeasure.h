// Measuring a tone that went through the code under test: its frequency from the rising zero
// crossings, interpolated between samples, its level, and the longest stretch in which it runs on
// unbroken, so a lost, doubled or resampled stretch shows at once.
#pragma once

#include <cstddef>
#include <vector>

namespace testsupport {

// Crossings counted between the first and the last rising one; 0 with fewer than two.
double zeroCrossingFrequency(const std::vector<float>& samples, double rate);
// The root mean square of the samples; 0 for none.
double rms(const std::vector<float>& samples);

// A stretch of samples that one sine follows sample by sample.
struct ToneStretch {
    size_t begin = 0;
    size_t length = 0;
    double amplitude = 0;
};

// The longest stretch that is one unbroken sine of `frequency` at `rate`: the capture is aligned
// against the sine (its amplitude and phase fitted by correlation over a few periods), then
// followed sample by sample while it stays within `tolerance` of it. A splice (frames lost or
// repeated), a gap or a wrong frequency ends a stretch; silence is no stretch.
ToneStretch longestUnbrokenTone(const std::vector<float>& samples, double frequency, double rate,
                                double tolerance = 0.02);

} // namespace testsupport
