// Measuring a tone that went through the code under test: its frequency from the rising zero
// crossings, interpolated between samples, so a lost, doubled or resampled stretch shows at once,
// and its level.
#pragma once

#include <vector>

namespace testsupport {

// Crossings counted between the first and the last rising one; 0 with fewer than two.
double zeroCrossingFrequency(const std::vector<float>& samples, double rate);
// The root mean square of the samples; 0 for none.
double rms(const std::vector<float>& samples);

} // namespace testsupport
