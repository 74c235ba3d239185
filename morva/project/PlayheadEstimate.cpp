/*
 * Turns sparse position reports into a steadily moving frame: report() stores the newest frame,
 * time and rate with a floor taken from at(), and at() extrapolates without going below that
 * floor.
 */
#include "morva/project/PlayheadEstimate.h"

#include <algorithm>
#include <cmath>

void PlayheadEstimate::reset() {
    m_frame.reset();
    m_floor = 0;
}

void PlayheadEstimate::report(vesk::Int64 frame, Clock::time_point now, double framesPerSecond) {
    // Read first, while the fields still describe the previous report.
    const std::optional<vesk::Int64> shown = at(now);
    const double carry =
        std::chrono::duration<double>(kLongestCarry).count() * std::max(framesPerSecond, 0.0);
    // At 48000 frames per second the carry is 12000: a report 500 behind holds, one 20000 behind
    // jumps.
    const bool jumpedBack = shown && static_cast<double>(*shown - frame) > carry;
    m_floor = shown && !jumpedBack ? *shown : frame;
    m_frame = frame;
    m_reportedAt = now;
    m_framesPerSecond = std::max(framesPerSecond, 0.0);
}

std::optional<vesk::Int64> PlayheadEstimate::at(Clock::time_point now) const {
    if (!m_frame) return std::nullopt;
    const auto since =
        std::clamp<Clock::duration>(now - m_reportedAt, Clock::duration::zero(), kLongestCarry);
    const double carried = std::floor(std::chrono::duration<double>(since).count() * m_framesPerSecond);
    return std::max(*m_frame + static_cast<vesk::Int64>(carried), m_floor);
}
