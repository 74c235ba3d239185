#pragma once
// The main thread of a benchmark as the application sets it up: the offscreen QApplication, the
// main queue run by its event loop, and the registered defaults in memory only.

#include "bench/OffscreenApplication.h"
#include "morva/panels/RegisteredDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MainQueueBinding.h"

namespace bench {

inline void setUpMorvaMainThread() {
    offscreenApplication();
    dispatch::setMainThread();
    foundation::UserDefaults::standard().registerDefaults(morvaRegisteredDefaults());
    uip::bindMainQueueToEventLoop();
}

} // namespace bench
