// close_request WINDOW: asks the X window WINDOW (a number, as xdotool gives it) to close, as a
// window manager does when the user closes it: a WM_PROTOCOLS message of WM_DELETE_WINDOW.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Waits for the server's reply. The 0 lets the server create an atom it lacks, so XCB_ATOM_NONE
// here means that the request failed.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_request WINDOW\n");
        return 2;
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "close_request: no X display\n");
        return 1;
    }
    // Zeroed, so that the data words not set below go out as 0.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // Base 0 takes decimal and hexadecimal alike: 62914567 and 0x3c00007 are the same window.
    message.window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    message.type = atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected. The check waits for the server, so the event is handled before the
    // disconnect and a bad window number comes back as an error.
    xcb_generic_error_t *error = xcb_request_check(connection,
        xcb_send_event_checked(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
            reinterpret_cast<const char *>(&message)));
    // True means that the server accepted the message, not that the window has closed.
    const bool sent = error == nullptr && message.type != XCB_ATOM_NONE;
    std::free(error);
    xcb_disconnect(connection);
    if (!sent) {
        std::fprintf(stderr, "close_request: could not send to window %s\n", argv[1]);
        return 1;
    }
    return 0;
}
