#include "platform/audio/PulseLibrary.h"

namespace audio {

const PulseLibrary* pulseLibrary() {
    static const PulseLibrary* const loaded = []() -> const PulseLibrary* {
        foundation::SharedLibrary library({"libpulse.so.0"});
        static PulseLibrary table;
        MORVA_PULSE_FUNCTIONS(MORVA_RESOLVE_LIBRARY_FUNCTION)
        return library.complete() ? &table : nullptr;
    }();
    return loaded;
}

} // namespace audio
