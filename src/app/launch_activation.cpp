#include "app/launch_activation.h"

#include "app/x11_startup_notification.h"

#include <QGuiApplication>

namespace hummingtide {

namespace {

constexpr auto kActivationTokenVariable = "XDG_ACTIVATION_TOKEN";

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

LaunchActivation::LaunchActivation(const LaunchTokens& tokens) {
    if (tokens.activationToken && onWayland()) {
        tokenSet_ = qputenv(kActivationTokenVariable, *tokens.activationToken);
    }
    startupId_ = tokens.startupId;
}

LaunchActivation::~LaunchActivation() {
    // Qt takes the token out once it has used it; one it did not use is of no use to anyone.
    if (tokenSet_) {
        qunsetenv(kActivationTokenVariable);
    }
    if (startupId_) {
        completeX11StartupNotification(*startupId_);
    }
}

}  // namespace hummingtide
