#include "platform/window_system/window_minimizing.h"

#include "platform/window_system/on_wayland.h"

#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace hummingtide {

namespace {

// How long after the window's minimize it is looked at whether the compositor took it away.
constexpr int kIgnoredMinimizeCheckMs = 500;

}  // namespace

bool windowSystemReportsMinimized() {
    return !onWayland();
}

WindowMinimizing::WindowMinimizing(QWidget& window, bool reportsMinimized,
                                   std::function<void()> changed)
    : window_(window), reportsMinimized_(reportsMinimized), changed_(std::move(changed)) {}

bool WindowMinimizing::minimized() const {
    return window_.isMinimized() || minimizedUnreported_;
}

void WindowMinimizing::showing() {
    if (window_.isActiveWindow()) {
        minimizedUnreported_ = false;
    }
}

void WindowMinimizing::stateChanged() {
    if (!reportsMinimized_ && window_.isMinimized() && !minimizedUnreported_) {
        minimizedUnreported_ = true;
        QTimer::singleShot(kIgnoredMinimizeCheckMs, this, [this] { checkIgnoredMinimize(); });
    }
    changed_();
}

void WindowMinimizing::activated() {
    comeBack();
}

// Some compositors ignore the request and leave the window mapped and focused; no activation
// would then ever bring it back, and the song line would freeze on screen. Still active and still
// exposed a moment later means never minimized. Active alone is not enough: mutter may leave a
// minimized window the focus when nothing else could take it, but it suspends it, and Qt then
// counts the window as not exposed.
void WindowMinimizing::checkIgnoredMinimize() {
    const QWindow* handle = window_.windowHandle();
    if (handle != nullptr && handle->isActive() && handle->isExposed()) {
        comeBack();
    }
}

void WindowMinimizing::comeBack() {
    if (minimizedUnreported_) {
        minimizedUnreported_ = false;
        changed_();
    }
}

}  // namespace hummingtide
