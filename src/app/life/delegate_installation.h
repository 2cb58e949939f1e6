#pragma once

#include "app/life/launch_request.h"

class QCoreApplication;
class QGuiApplication;

namespace hummingtide {

class AppDelegate;

// Makes `delegate` the application's delegate: it is told when the event loop has started, when
// the application becomes active and when it is about to quit, and closing the last window does
// not quit. The window is first shown with this launch's own `launchTokens`.
void installDelegate(QCoreApplication& application, AppDelegate& delegate,
                     LaunchTokens launchTokens = {});

// Tells `delegate` each time the application becomes active. With `activationReopens` that is
// also a reopen: Qt reports a click on the Dock icon as the application becoming active, delivered
// even when it already is. installDelegate sets it on macOS only: elsewhere the application also
// becomes active when a tray menu of its own opens, which must not bring the window.
void followActivation(QGuiApplication& application, AppDelegate& delegate, bool activationReopens);

}  // namespace hummingtide
