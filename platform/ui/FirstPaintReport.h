// For start-up measurements: when the environment names a file descriptor in MORVA_FIRST_PAINT_FD,
// the program writes one line to it once its first window has been painted, then closes it.
// Without the variable nothing happens. Call once, after the QApplication exists; main thread.
#pragma once

namespace uip {

void reportFirstPaintToEnvironmentFd();

} // namespace uip
