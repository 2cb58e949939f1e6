#pragma once

namespace hummingtide {

// Whether Qt draws the application's windows through a Wayland compositor (its "wayland" or
// "wayland-egl" platform), where a window cannot place, raise or report minimizing itself as it
// can on X11, macOS and Windows. Only once the application object exists.
bool onWayland();

}  // namespace hummingtide
