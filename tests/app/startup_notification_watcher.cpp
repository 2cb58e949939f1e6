// Prints the first startup notification message sent on the X11 display named by DISPLAY, as
// its text, and exits 0; exits 1 when none has come within the seconds given as its argument.
// Prints "watching" once it listens.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// Waits for the server's reply, which the caller must free. The 0 asks for the atom to be created
// if it does not exist yet. Without a reply the result is XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

int main(int argc, char* argv[]) {
    const auto limit = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 10);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fputs("no X display\n", stderr);
        return 2;
    }
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Startup messages are sent to the root window under the property change mask, so selecting
    // that mask is what makes them arrive here.
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    std::puts("watching");
    // Output to a pipe is buffered, so without the flush a waiting reader would not see the line
    // yet.
    std::fflush(stdout);

    std::string message;
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
            xcb_poll_for_event(connection), &std::free);
        if (!event) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // The top bit marks events sent by another client, so it is masked off before comparing:
        // 161 becomes 33, a client message.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
            continue;
        }
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
        if (client->type == begin) {
            message.clear();
            started = true;
        } else if (client->type != more || !started) {
            continue;
        }
        const auto* data = reinterpret_cast<const char*>(client->data.data8);
        // Each event carries 20 bytes, and a piece with a zero byte in it ends the message. A text
        // of 45 bytes comes as 20, 20 and 5; one of 40 needs a third, empty piece.
        const std::size_t length = strnlen(data, 20);
        message.append(data, length);
        if (length < 20) {
            std::printf("%s\n", message.c_str());
            xcb_disconnect(connection);
            return 0;
        }
    }
    xcb_disconnect(connection);
    return 1;
}
