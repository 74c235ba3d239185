// What the desktop does for a frameless top-level window: whether a window manager answers its
// requests (maximise, move, resize) and whether a compositor blends translucent windows with what
// lies beneath. Asked of the X server on X11; elsewhere (Wayland, the offscreen platform) the
// platform itself does both. Also lets another connection to the X server (a plug-in's own) see
// the windows Qt has just made. Main thread only.
#pragma once

#include <QSize>

#include <cstdint>

namespace uip {

// Before the application object exists: where an X server runs (XWayland too) and the user chose
// no Qt platform, Qt is to use X11, which plug-ins' own interfaces need.
void preferX11WhereAvailable();

bool windowManagerRuns();
bool compositorRuns();
// Sends what Qt has queued for the X server now; nothing elsewhere.
void flushWindowSystemRequests();
// The size the X server gives a window, one another connection made too (which Qt's foreign
// windows do not report); empty elsewhere or for a window that is gone.
QSize nativeWindowSize(uintptr_t window);
// Escape (alone, also with Caps Lock or Num Lock on) typed while the keyboard is in a window
// another connection made inside `window` comes to Qt as typed in `window`: no other key does.
// Lasts as long as `window`. Nothing elsewhere.
void takeEscapeFromInside(uintptr_t window);

} // namespace uip
