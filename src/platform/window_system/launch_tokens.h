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

// A token is one line of printable characters, of a sensible size; anything else is not passed on.
bool usableLaunchToken(const QByteArray& value);

inline constexpr const char* kActivationTokenName = "XDG_ACTIVATION_TOKEN";
inline constexpr const char* kStartupIdName = "DESKTOP_STARTUP_ID";

}  // namespace hummingtide
