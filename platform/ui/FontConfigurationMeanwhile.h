// The system's font configuration read on a worker while the application starts. Qt reads it the
// first time a window measures a text, and parsing it took that window some milliseconds on the
// main thread; read ahead, it is ready by then.
#pragma once

#include <future>

namespace uip {

// Begins the reading; the returned future waits for it when it goes. Safe before the application
// object exists: the font library makes its configuration once, whichever thread asks first.
std::future<void> readFontConfigurationMeanwhile();

} // namespace uip
