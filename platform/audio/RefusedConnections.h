// A sound server whose queue of connections waiting to be accepted is full refuses the next one
// at once, as an absent server does: a busy machine that holds up the server's main thread for a
// moment fills it (PulseAudio keeps 5 places). A refused connection is therefore tried again a
// few times, briefly, within the caller's time limit. Private to the sound-server backend.
#pragma once

#include <chrono>

struct pa_context;

namespace audio {

// After a connection attempt of `context` failed: whether it was refused and another attempt is
// worth making before `deadline`, having paused for it. `attempt` counts attempts made so far.
bool pauseBeforeAnotherConnection(pa_context* context, int attempt,
                                  std::chrono::steady_clock::time_point deadline);

} // namespace audio
