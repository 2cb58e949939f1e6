#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace hummingtide {

// Whether the window system says when a window is minimized and when it comes back. Wayland's
// does not: Qt takes a minimize back as soon as it has asked for it.
bool windowSystemReportsMinimized();

// Whether a window is minimized, also where the window system never says so. There the window
// counts as minimized from its own minimize until it is activated again, or exposed again after
// the compositor stopped showing it, the signs that it came back; unless the compositor ignored
// the minimize (sway and the other wlroots compositors do), which shows in the window still being
// active and exposed a moment later. Main thread; the window passes its state changes and
// activations on from its own event handlers, and its exposure is watched on its QWindow.
class WindowMinimizing : public QObject {
  public:
    // `changed` runs whenever minimized() may have changed.
    WindowMinimizing(QWidget& window, bool reportsMinimized, std::function<void()> changed);

    WindowMinimizing(const WindowMinimizing&) = delete;
    WindowMinimizing& operator=(const WindowMinimizing&) = delete;

    bool minimized() const;

    // The window is about to be shown and raised. Where its minimize went unreported, only its
    // activation or its exposure again will show that the compositor let it come back (one may
    // refuse a launch without a token); a window still counted active gets no activation, so it
    // counts as back now if it is exposed too (Qt may miss the focus going as the window goes,
    // see checkIgnoredMinimize).
    void showing();

    // The window's state has changed (it is already the new one).
    void stateChanged();
    // The window has been activated.
    void activated();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void checkIgnoredMinimize();
    bool activeAndExposed() const;
    void comeBack();

    QWidget& window_;
    const bool reportsMinimized_;
    std::function<void()> changed_;
    // Minimized where the window system never says so.
    bool minimizedUnreported_ = false;
    // Since that minimize, the window has been seen not exposed: the compositor took it away.
    bool keptAway_ = false;
};

}  // namespace hummingtide
