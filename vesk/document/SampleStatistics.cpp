/*
 * Reduces a run of samples to its extremes or its largest magnitude. Each public function picks
 * the vector or the portable scan at run time; both consume whole rows of eight, then hand their
 * lanes and the index reached to the same finishing helper. That helper takes the leftover samples
 * and folds the lanes into one result, so the two paths must agree only on the row step.
 */
#include "vesk/document/SampleStatistics.h"

#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vesk::stats {

namespace {

// Matches the eight floats of a 256-bit register; the AVX2 loads and stores depend on this value.
constexpr size_t kLanes = 8;

// The lanes' minimum and maximum from the end of the full rows on, then folded in lane order.
Peak finishMinMax(float (&lo)[kLanes], float (&hi)[kLanes], const float* samples, size_t from, size_t count) {
    // With 19 samples the rows cover 0 to 15, and samples 16 to 18 are handled here.
    for (size_t i = from; i < count; ++i) {
        lo[0] = samples[i] < lo[0] ? samples[i] : lo[0];
        hi[0] = samples[i] > hi[0] ? samples[i] : hi[0];
    }
    Peak peak{lo[0], hi[0]};
    for (size_t lane = 1; lane < kLanes; ++lane) {
        peak.min = lo[lane] < peak.min ? lo[lane] : peak.min;
        peak.max = hi[lane] > peak.max ? hi[lane] : peak.max;
    }
    return peak;
}

// Expects lanes that already hold magnitudes, and takes the absolute value of the tail samples
// only.
float finishMagnitude(float (&top)[kLanes], const float* samples, size_t from, size_t count) {
    for (size_t i = from; i < count; ++i) {
        const float s = std::fabs(samples[i]);
        top[0] = s > top[0] ? s : top[0];
    }
    float result = top[0];
    for (size_t lane = 1; lane < kLanes; ++lane)
        result = top[lane] > result ? top[lane] : result;
    return result;
}

Peak minMaxPortable(const float* samples, size_t count) {
    float lo[kLanes], hi[kLanes];
    // Seeding from the first sample rather than 0 keeps the minimum of an all-positive run right.
    // It needs at least one sample, which minMax ensures.
    for (size_t lane = 0; lane < kLanes; ++lane)
        lo[lane] = hi[lane] = samples[0];
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (size_t lane = 0; lane < kLanes; ++lane) {
            const float s = samples[i + lane];
            lo[lane] = s < lo[lane] ? s : lo[lane];
            hi[lane] = s > hi[lane] ? s : hi[lane];
        }
    return finishMinMax(lo, hi, samples, i, count);
}

float maxMagnitudePortable(const float* samples, size_t count) {
    // Starting at 0 is harmless for magnitudes and makes an empty run answer 0. A NaN fails the
    // comparison and is passed over, even in first place.
    float top[kLanes] = {};
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (size_t lane = 0; lane < kLanes; ++lane) {
            const float s = std::fabs(samples[i + lane]);
            top[lane] = s > top[lane] ? s : top[lane];
        }
    return finishMagnitude(top, samples, i, count);
}

#if defined(__x86_64__)
// _mm256_min_ps(s, lo) is "s < lo ? s : lo" lane by lane, exactly the portable step.
__attribute__((target("avx2"))) Peak minMaxAvx2(const float* samples, size_t count) {
    // A leading NaN fills all the lanes here and stays, as in the portable scan.
    __m256 lo = _mm256_set1_ps(samples[0]);
    __m256 hi = lo;
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        const __m256 s = _mm256_loadu_ps(samples + i);
        lo = _mm256_min_ps(s, lo);
        // The operand order matters: on a NaN or two equal zeros the instruction returns its
        // second operand, so the running value must come second.
        hi = _mm256_max_ps(s, hi);
    }
    float loLanes[kLanes], hiLanes[kLanes];
    _mm256_storeu_ps(loLanes, lo);
    _mm256_storeu_ps(hiLanes, hi);
    return finishMinMax(loLanes, hiLanes, samples, i, count);
}

__attribute__((target("avx2"))) float maxMagnitudeAvx2(const float* samples, size_t count) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)); // fabs clears the sign
    __m256 top = _mm256_setzero_ps();
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        top = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(samples + i), magnitude), top);
    float lanes[kLanes];
    _mm256_storeu_ps(lanes, top);
    return finishMagnitude(lanes, samples, i, count);
}

// The processor is asked once and the answer kept. The functions marked for AVX2 may run only
// after this says true, since the instructions would fault elsewhere.
bool haveAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

} // namespace

Peak minMax(const float* samples, size_t count) {
    // The scans read samples[0] at once, so an empty run has to leave here.
    if (count == 0) return {};
#if defined(__x86_64__)
    if (haveAvx2()) return minMaxAvx2(samples, count);
#endif
    return minMaxPortable(samples, count);
}

float maxMagnitude(const float* samples, size_t count) {
#if defined(__x86_64__)
    if (haveAvx2()) return maxMagnitudeAvx2(samples, count);
#endif
    return maxMagnitudePortable(samples, count);
}

} // namespace vesk::stats
