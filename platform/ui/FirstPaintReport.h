// The application's first painted window: work that the first sight of a window need not wait for
// runs after it, and start-up measurements learn when it happened (when the environment names a
// file descriptor in MORVA_FIRST_PAINT_FD, one line is written to it, which is then closed).
// Main thread, after the QApplication exists.
#pragma once

#include <functional>

namespace uip {

// Runs `work` once the first window has been painted and its paint handled; at once (from the
// event loop) when that has already happened. Never when no window is ever painted.
void afterFirstPaint(std::function<void()> work);
// Without the variable nothing happens. Call once.
void reportFirstPaintToEnvironmentFd();

} // namespace uip
