#pragma once

#include "platform/window_system/launch_tokens.h"

#include <QByteArray>

#include <optional>

class QWidget;

namespace hummingtide {

// Brings the window forward with a launch's tokens once it has been shown: made before the window
// is shown, it does its part when it goes. On Wayland a window may take the focus only with an
// activation token from the launcher, handed to the compositor with the window's surface. On X11,
// once the window is forward, the launch's startup notification is completed.
class LaunchActivation {
  public:
    LaunchActivation(const LaunchTokens& tokens, QWidget& window);
    ~LaunchActivation();

    LaunchActivation(const LaunchActivation&) = delete;
    LaunchActivation& operator=(const LaunchActivation&) = delete;

  private:
    QWidget& window_;
    std::optional<QByteArray> activationToken_;
    std::optional<QByteArray> startupId_;
};

}  // namespace hummingtide
