/*
 * Talks to the X server over the connection Qt already holds, to learn about the window manager,
 * the compositor and window sizes, and to grab keys. Apart from preferX11WhereAvailable(), which
 * only touches the environment, the public functions start from x11Connection(); without a
 * connection they answer true, an empty size, or do nothing. The queries block until the server
 * replies.
 */
#include "platform/ui/WindowSystem.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace uip {

namespace {

// xcb allocates replies with malloc and leaves freeing them to the caller.
template <class Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// Null before the application object exists and on any platform other than X11.
xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Qt opens the display's default screen; its root window is the first the server lists.
xcb_window_t rootWindow(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The false lets the server create a name it does not know yet, so NONE means that the request
// failed.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const ReplyPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    // Asks for one 32-bit unit, the size of a window id. A missing property still gives a reply,
    // with another type and no data, so both are tested before the value is read.
    const ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, false, window, property, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) < 4) return 0;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

} // namespace

void preferX11WhereAvailable() {
    const char* display = std::getenv("DISPLAY");
    // The last 0 keeps a value that is already set.
    if (display && *display) setenv("QT_QPA_PLATFORM", "xcb", 0);
}

bool windowManagerRuns() {
    xcb_connection_t* connection = x11Connection();
    if (!connection) return true;
    // A window manager names a window of its own on the root window, and that window names itself.
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t child = windowProperty(connection, rootWindow(connection), check);
    // A window manager that died can leave its property on the root window; the second look finds
    // that the named window no longer confirms it.
    return child != 0 && windowProperty(connection, child, check) == child;
}

bool compositorRuns() {
    xcb_connection_t* connection = x11Connection();
    if (!connection) return true;
    const ReplyPointer<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom(connection, "_NET_WM_CM_S0")), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

void flushWindowSystemRequests() {
    if (xcb_connection_t* connection = x11Connection()) xcb_flush(connection);
}

QSize nativeWindowSize(uintptr_t window) {
    xcb_connection_t* connection = x11Connection();
    if (!connection) return {};
    const ReplyPointer<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_drawable_t(window)), nullptr),
        &std::free);
    // In the X server's own pixels, not divided by Qt's scale factor.
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

void takeEscapeFromInside(uintptr_t window) {
    xcb_connection_t* connection = x11Connection();
    if (!connection) return;
    constexpr xcb_keysym_t kEscape = 0xff1b;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // X key codes lie between 8 and 255, so the count fits into 8 bits.
    const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
    const ReplyPointer<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr),
        &std::free);
    if (!mapping) return;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    // Num Lock is the second modifier on every usual keymap.
    constexpr uint16_t kLockStates[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                        XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    // A grab matches its modifier state exactly, so each Escape key needs one grab per lock state.
    // The symbols come in groups of perCode, the unshifted one first, and only that one is
    // compared.
    for (int code = 0; code < count; ++code) {
        if (symbols[code * perCode] != kEscape) continue;
        // Owner events: where Qt's own window has the keyboard, Escape goes there as before.
        for (const uint16_t state : kLockStates)
            xcb_grab_key(connection, true, xcb_window_t(window), state,
                         xcb_keycode_t(setup->min_keycode + code), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    // The grabs wait for no reply, so without this they could stay in xcb's buffer.
    xcb_flush(connection);
}

} // namespace uip
