#include "platform/window_system/window_minimizing.h"

#include "platform/window_system/on_wayland.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace hummingtide {

namespace {

// After the window's minimize: when it draws itself once more, and when it is looked at whether
// the compositor took it away. A compositor answers frames while it takes the window away (mutter
// for about 300 ms) and none after; Qt counts a window whose frame goes unanswered for 100 ms as
// not exposed.
constexpr int kIgnoredMinimizeProbeMs = 600;
constexpr int kIgnoredMinimizeCheckMs = 1000;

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
    if (activeAndExposed()) {
        minimizedUnreported_ = false;
    }
}

void WindowMinimizing::stateChanged() {
    if (!reportsMinimized_ && window_.isMinimized() && !minimizedUnreported_) {
        minimizedUnreported_ = true;
        keptAway_ = false;
        // Qt tells the window's QWindow, not the widget, when the compositor shows it or stops;
        // installed once, however often this runs.
        if (QWindow* handle = window_.windowHandle()) {
            handle->installEventFilter(this);
        }
        QTimer::singleShot(kIgnoredMinimizeProbeMs, this, [this] {
            if (minimizedUnreported_) {
                window_.update();
            }
        });
        QTimer::singleShot(kIgnoredMinimizeCheckMs, this, [this] { checkIgnoredMinimize(); });
    }
    changed_();
}

void WindowMinimizing::activated() {
    comeBack();
}

// Exposed again after the compositor had stopped showing the window: it brought the window back,
// also where Qt still counts it active from before the minimize and so reports no activation.
bool WindowMinimizing::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && minimizedUnreported_) {
        const auto* handle = qobject_cast<const QWindow*>(watched);
        const bool exposed = handle != nullptr && handle->isExposed();
        if (!exposed) {
            keptAway_ = true;
        } else if (keptAway_) {
            comeBack();
        }
    }
    return QObject::eventFilter(watched, event);
}

// Some compositors ignore the request and leave the window mapped and focused; no activation
// would then ever bring it back, and the song line would freeze on screen. Still active and still
// exposed a moment later means never minimized. Active alone is not enough: mutter may leave a
// minimized window the focus when nothing else could take it, and Qt may miss the focus going
// when a keyboard appears as the window goes (a remote desktop's, say). But mutter answers no
// frame of a window it hid, so the frame drawn after the minimize leaves the window not exposed.
void WindowMinimizing::checkIgnoredMinimize() {
    if (activeAndExposed()) {
        comeBack();
    }
}

bool WindowMinimizing::activeAndExposed() const {
    const QWindow* handle = window_.windowHandle();
    return handle != nullptr && handle->isActive() && handle->isExposed();
}

void WindowMinimizing::comeBack() {
    if (minimizedUnreported_) {
        minimizedUnreported_ = false;
        changed_();
    }
}

}  // namespace hummingtide
