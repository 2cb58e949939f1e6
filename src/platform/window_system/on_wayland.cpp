/*
 * Compares only the start of Qt's platform name, ignoring any suffix.
 */
#include "platform/window_system/on_wayland.h"

#include <QGuiApplication>

namespace hummingtide {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace hummingtide
