#pragma once

#include <QByteArray>

class QWindow;

namespace hummingtide {

// Asks the Wayland compositor to activate `window` with an activation token from a launcher
// (xdg_activation_v1.activate), on Qt's own connection to the compositor. Qt's only way in for a
// token is the XDG_ACTIVATION_TOKEN variable, and the environment must not change while other
// threads may read it. False when the window has no Wayland surface or the compositor offers no
// activation; whether it then activates the window is the compositor's decision.
bool activateWaylandWindow(QWindow& window, const QByteArray& token);

}  // namespace hummingtide
