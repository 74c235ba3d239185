// How the program tells the user something: alerts in plain text with bounded texts, one at a time,
// and errors shown the way their cause asks. An alert asked for while one is up waits; once that one
// is dismissed, everything that waited is shown in one alert that lists it. Work inside a Batch
// collects its alerts the same way. Every alert shown is written to standard error too, so a
// user's report and the tests outside the program can tell what it said. Main thread only.
#pragma once

#include "vesk/foundation/optional.h"

#include <functional>
#include <string>
#include <vector>

namespace alerts {

struct Alert {
    std::string message;
    std::string informativeText;
    bool operator==(const Alert&) const = default;
};

// Shows the alert and returns once it is dismissed, or keeps it for the alert that lists what
// waited and returns at once. The engine's alert presenter.
void present(const std::string& message, const std::string& informativeText);

// An error caused outside the program (the user's file, a disk, another process) is told in an
// alert: what happened and what to do, below the headline when one is given (what the user asked
// for that failed). A fault of the program goes to the error report window with its code,
// location and call stack.
void presentError(const pxo::Error& error, const std::string& headline = {});

// While a batch lives, alerts wait; when the last one ends, what waited is shown as one alert.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};

// The alert that stands for several: one alone as it is, several listed in order, each once; at
// most a few are listed, with the count of the rest. `unlisted` more were dropped before.
Alert merged(const std::vector<Alert>& waiting, size_t unlisted = 0);

// Shows one alert until it is dismissed: a message box unless a test installs its own; an empty
// runner puts the message box back.
using Runner = std::function<void(const Alert&)>;
void setRunner(Runner runner);

} // namespace alerts
