#pragma once

#include "app/launch_request.h"

#include <QByteArray>

#include <optional>

namespace hummingtide {

// While it lives, the window activated next may take the focus with a later launch's tokens.
// On Wayland a window may take the focus only with an activation token from the launcher; Qt's
// Wayland backend hands the compositor the one in XDG_ACTIVATION_TOKEN when it activates a
// window, so the token is put there for this helper's own activation and taken out again, so
// that programs started later (the browser) never inherit it. On X11, once the window is
// forward, the launch's startup notification is completed.
class LaunchActivation {
  public:
    explicit LaunchActivation(const LaunchTokens& tokens);
    ~LaunchActivation();

    LaunchActivation(const LaunchActivation&) = delete;
    LaunchActivation& operator=(const LaunchActivation&) = delete;

  private:
    bool tokenSet_ = false;
    std::optional<QByteArray> startupId_;
};

}  // namespace hummingtide
