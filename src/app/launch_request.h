#pragma once

#include <QByteArray>

#include <optional>

namespace hummingtide {

// What the launcher gave a launch so that a window may take the focus: the Wayland activation
// token (XDG_ACTIVATION_TOKEN) and the X11 startup notification id (DESKTOP_STARTUP_ID).
struct LaunchTokens {
    std::optional<QByteArray> activationToken = std::nullopt;
    std::optional<QByteArray> startupId = std::nullopt;

    // This process's own, as its launcher set them. Taken before the application object or any
    // thread exists, the one moment the environment may change: the activation token leaves it,
    // so that programs the helper starts never inherit it (the helper hands it to the compositor
    // itself). DESKTOP_STARTUP_ID stays for Qt, which takes it out when it connects to X11.
    static LaunchTokens takeFromEnvironment();

    friend bool operator==(const LaunchTokens&, const LaunchTokens&) = default;
};

// The request by which a later launch asks the running helper for its window, over the local
// socket: "show 2" followed by NAME=value lines and an empty line, answered with "shown".
QByteArray showRequest(const LaunchTokens& tokens);
QByteArray shownAnswer();

// What the bytes a launch has sent so far ask for.
struct ReceivedRequest {
    enum class Kind {
        kIncomplete,  // more is to come
        kShow,
        kUnknown,  // not a request of ours, or too long: left unanswered
    };
    Kind kind = Kind::kIncomplete;
    LaunchTokens tokens = {};
};
ReceivedRequest readRequest(const QByteArray& received);

}  // namespace hummingtide
