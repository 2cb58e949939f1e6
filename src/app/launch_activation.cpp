#include "app/launch_activation.h"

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
}

LaunchActivation::~LaunchActivation() {
    // Qt takes the token out once it has used it; one it did not use is of no use to anyone.
    if (tokenSet_) {
        qunsetenv(kActivationTokenVariable);
    }
}

}  // namespace hummingtide
