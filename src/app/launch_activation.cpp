#include "app/launch_activation.h"

#include "app/x11_startup_notification.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#if !defined(Q_OS_MACOS)
#include "app/wayland_activation.h"
#endif

namespace hummingtide {

namespace {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

LaunchActivation::LaunchActivation(const LaunchTokens& tokens, QWidget& window)
    : window_(window), activationToken_(tokens.activationToken), startupId_(tokens.startupId) {}

LaunchActivation::~LaunchActivation() {
#if !defined(Q_OS_MACOS)
    if (activationToken_ && onWayland()) {
        if (QWindow* handle = window_.windowHandle()) {
            activateWaylandWindow(*handle, *activationToken_);
        }
    }
#endif
    if (startupId_) {
        completeX11StartupNotification(*startupId_);
    }
}

}  // namespace hummingtide
