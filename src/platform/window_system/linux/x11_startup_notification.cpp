/*
 * Broadcasts a startup notification "remove" message to the X11 root window over Qt's own xcb
 * connection. It looks up the two message types, creates a short-lived sender window, sends the
 * quoted id in pieces and destroys the window. Without xcb in Qt, the function is empty.
 */
#include "platform/window_system/linux/x11_startup_notification.h"

#include <QGuiApplication>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace hummingtide {

#if QT_CONFIG(xcb)

namespace {

// Bytes of message text a client message carries.
constexpr std::size_t kChunkSize = 20;

// Blocks for the server's reply. The 0 asks the server to create a missing atom, so XCB_ATOM_NONE
// here means that the request failed. The reply is allocated with malloc, hence std::free.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The id as a quoted value of the startup notification message syntax.
QByteArray quoted(const QByteArray& value) {
    QByteArray result = "\"";
    for (const char c : value) {
        // An id a"b is sent as "a\"b", so a quote inside it does not end the value early.
        if (c == '"' || c == '\\') {
            result += '\\';
        }
        result += c;
    }
    return result + '"';
}

}  // namespace

void completeX11StartupNotification(const QByteArray& startupId) {
    // Null unless Qt runs on its xcb platform, so a Wayland session ends at the check below.
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr || startupId.isEmpty()) {
        return;
    }
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE || screen == nullptr) {
        return;
    }
    // The messages come from a window of the sender's own, as the startup notification
    // specification asks.
    const xcb_window_t sender = xcb_generate_id(connection);
    // Input-only and never mapped, so nothing appears on screen.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    // Sent in pieces of 20 bytes, the text ending in a NUL byte.
    const QByteArray message = "remove: ID=" + quoted(startupId) + '\0';
    // A 10-byte id gives 11 + 12 + 1 = 24 bytes: a first message of type begin with 20, then one
    // of type more with 4.
    for (qsizetype offset = 0; offset < message.size();
         offset += static_cast<qsizetype>(kChunkSize)) {
        // Zeroed, so that a short last piece is padded with NUL bytes.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = offset == 0 ? begin : more;
        const auto length = std::min(kChunkSize, static_cast<std::size_t>(message.size() - offset));
        std::memcpy(event.data.data8, message.constData() + offset, length);
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(connection, sender);
    // xcb buffers requests; without the flush they would wait for later traffic on the connection.
    xcb_flush(connection);
}

#else

void completeX11StartupNotification(const QByteArray&) {}

#endif

}  // namespace hummingtide
