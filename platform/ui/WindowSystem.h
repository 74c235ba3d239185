// What the desktop does for a frameless top-level window: whether a window manager answers its
// requests (maximise, move, resize) and whether a compositor blends translucent windows with what
// lies beneath. Asked of the X server on X11; elsewhere (Wayland, the offscreen platform) the
// platform itself does both. Main thread only.
#pragma once

namespace uip {

bool windowManagerRuns();
bool compositorRuns();

} // namespace uip
