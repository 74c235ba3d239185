// Gives the keyboard back to the window a modal dialog was opened over once the dialog closes.
// A window manager does this itself; on an X server without one the focus would fall to the root
// window, and the window's shortcuts would stop reaching it. Call once after the QApplication
// exists; main thread.
#pragma once

namespace uip {

void returnFocusAfterModalDialogs();

} // namespace uip
