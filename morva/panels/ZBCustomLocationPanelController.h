// The go-to sheet: asks for one location, typed as seconds, a clock time or samples. The
// transport's go-to command sets the rate of the active audio and the cursor's place, attaches it
// as a sheet and, when it ends with -1002, moves the cursor to locationInSeconds. An empty field
// passes and reads as 0. Owned by the controller that opened it; main thread only.
#pragma once

#include "morva/panels/TimePositionPanel.h"

#include <optional>

class ZBCustomLocationPanelController : public TimePositionPanel {
public:
    explicit ZBCustomLocationPanelController(
        foundation::UserDefaults& defaults = foundation::UserDefaults::standard());

    double locationInSeconds() const { return secondsOfField(0); }
    // The field opens with this place, in the format last chosen; without it, with the last value.
    void setStartSeconds(double seconds) { m_startSeconds = seconds; }

    TimePositionField& location() { return fieldAt(0); }

protected:
    void windowDidLoad() override;

private:
    std::optional<double> m_startSeconds;
};
