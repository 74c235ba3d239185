// Binds the dispatch main queue to Qt's event loop: blocks posted from any thread run on the main
// thread while the loop runs. The application binds it once after making its QApplication; tests
// without an event loop keep pumping the queue by hand.
#pragma once

namespace uip {

// Marks the calling thread (which owns the QApplication) as main and installs the executor.
void bindMainQueueToEventLoop();
// Back to a hand-pumped main queue.
void unbindMainQueueFromEventLoop();

} // namespace uip
