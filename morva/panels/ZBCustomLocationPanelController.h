// The go-to sheet: asks for one location, typed as seconds, a clock time or samples. The
// transport's go-to command sets the rate of the active audio, attaches it as a sheet and, when it
// ends with -1002, moves the cursor to locationInSeconds. An empty field passes and reads as 0.
// Owned by the controller that opened it; main thread only.
#pragma once

#include "morva/panels/TimePositionPanel.h"

class ZBCustomLocationPanelController : public TimePositionPanel {
public:
    explicit ZBCustomLocationPanelController(
        foundation::UserDefaults& defaults = foundation::UserDefaults::standard());

    double locationInSeconds() const { return secondsOfField(0); }

    TimePositionField& location() { return fieldAt(0); }
};
