// Measuring a tone that went through the code under test: its frequency from the rising zero
// crossings, interpolated between samples, so a lost, doubled or resampled stretch shows at once.
#pragma once

#include <vector>

namespace testsupport {

// Crossings counted between the first and the last rising one; 0 with fewer than two.
double zeroCrossingFrequency(const std::vector<float>& samples, double rate);

} // namespace testsupport
