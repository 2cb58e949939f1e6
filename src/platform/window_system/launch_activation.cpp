/*
 * Copies a launch's tokens and uses them only in the destructor, so the object's scope must
 * enclose showing the window, and the window must outlive it. The activation token needs Wayland
 * and a window handle; the startup id is passed on regardless.
 */
#include "platform/window_system/launch_activation.h"

#include "platform/window_system/on_wayland.h"

#include <QWidget>
#include <QWindow>

#if !defined(Q_OS_MACOS)
#include "platform/window_system/linux/wayland_activation.h"
#include "platform/window_system/linux/x11_startup_notification.h"
#endif

namespace hummingtide {

LaunchActivation::LaunchActivation(const LaunchTokens& tokens, QWidget& window)
    : window_(window), activationToken_(tokens.activationToken), startupId_(tokens.startupId) {}

LaunchActivation::~LaunchActivation() {
#if !defined(Q_OS_MACOS)
    if (activationToken_ && onWayland()) {
        // Null until the widget has a native window; the token then goes unused.
        if (QWindow* handle = window_.windowHandle()) {
            activateWaylandWindow(*handle, *activationToken_);
        }
    }
    if (startupId_) {
        completeX11StartupNotification(*startupId_);
    }
#else
    // A Mac brings the window forward by activating the application; launchers give no tokens.
    (void)activationToken_;
    (void)startupId_;
#endif
}

}  // namespace hummingtide
