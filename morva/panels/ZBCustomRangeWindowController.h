// The range sheet: asks for a begin and an end, each typed as seconds, a clock time or samples
// with its own format. The waveform display attaches it as a sheet with the rate of the active
// audio and, when it ends with -1002, selects or shows beginInSeconds to endInSeconds. Both
// fields must hold a value. Owned by the controller that opened it; main thread only.
#pragma once

#include "morva/panels/TimePositionPanel.h"

class ZBCustomRangeWindowController : public TimePositionPanel {
public:
    explicit ZBCustomRangeWindowController(
        foundation::UserDefaults& defaults = foundation::UserDefaults::standard());

    double beginInSeconds() const { return secondsOfField(0); }
    double endInSeconds() const { return secondsOfField(1); }

    TimePositionField& begin() { return fieldAt(0); }
    TimePositionField& end() { return fieldAt(1); }
};
