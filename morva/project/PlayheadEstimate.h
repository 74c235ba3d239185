#pragma once
// Where the playhead is between the player's reports. The player learns what was heard only as the
// sound server takes audio, in pieces of a tenth of a second or more, so the reported position
// steps a few times a second; carried on by the time since the last report at the playing rate, it
// moves as smoothly as it is drawn. Main thread only, like the reports.
#include "vesk/foundation/Types.h"

#include <chrono>
#include <optional>

class PlayheadEstimate {
public:
    using Clock = std::chrono::steady_clock;
    // Past the last report the estimate moves on for at most this long, so a stalled player stops
    // the playhead soon after.
    static constexpr Clock::duration kLongestCarry = std::chrono::milliseconds(250);

    // Forgets the reports: a new run begins.
    void reset();
    // The player's report of the frame heard at `now`, while playing at `framesPerSecond`.
    void report(vesk::Int64 frame, Clock::time_point now, double framesPerSecond);
    // The frame heard at `now`: nothing before the first report. Within a run it never goes back
    // (a report behind what was shown holds the estimate until time catches up) unless the
    // player jumped back further than the carry, as a seek or a loop does.
    std::optional<vesk::Int64> at(Clock::time_point now) const;

private:
    std::optional<vesk::Int64> m_frame; // the last report
    Clock::time_point m_reportedAt;
    double m_framesPerSecond = 0;
    vesk::Int64 m_floor = 0; // what was shown when the last report came
};
