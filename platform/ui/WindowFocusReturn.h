// Gives the keyboard back to the window that had it once a window opened over it closes: a modal
// dialog, a tool panel, the welcome or preferences window. A window manager does this itself; on
// an X server without one the focus would fall to the root window, and the window's menus and
// shortcuts would stop reaching it. Call once after the QApplication exists; main thread.
#pragma once

namespace uip {

void returnFocusWhenWindowsClose();

} // namespace uip
