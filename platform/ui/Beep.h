// The platform's refusal sound. Every beep is counted, so tests can tell that a command refused
// without hearing it. Main thread only.
#pragma once

#include <cstdint>

namespace uip {

void beep();
// The beeps sounded since the program started.
int64_t beepCount();

} // namespace uip
