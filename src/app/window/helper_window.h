#pragma once

#include "platform/window_system/window_minimizing.h"

#include <QWidget>

class QCheckBox;
class QCloseEvent;
class QEvent;
class QHideEvent;
class QIcon;
class QLabel;
class QPushButton;
class QShowEvent;

namespace hummingtide {

// The helper's one window: the dark window of 440 x 370 at the usual text size (larger with larger
// text, its size then fixed), centred and not yet shown when made. It owns its controls, says what
// the user asks by its signals and shows what it is given by its slots; nothing outside reaches
// into it. Main thread.
//
// Without a tray (nothing to bring a hidden window back), the hide button reads "Minimize" and
// both it and closing the window minimize it instead; quitting still closes it.
class HelperWindow : public QWidget {
    Q_OBJECT

  public:
    // `applicationIcon` may be null: the header then keeps an empty 52 x 52 place.
    // `reportsMinimized` as windowSystemReportsMinimized().
    HelperWindow(const QIcon& applicationIcon, bool startsAtLogin, bool hasTray,
                 bool reportsMinimized);

    // Shown and not minimized, also where the window system does not say so.
    bool onScreen() const;
    // Shows it, back from minimized too, and raises and activates it.
    void bringForward();
    // Hides it, or minimizes it where there is no tray.
    void putAway();
    // From now on a close closes (the application quits).
    void letClose() { closing_ = true; }

  public slots:
    // The song line, spoken by screen readers when it changes.
    void showSongLine(const QString& text);
    void showStatus(const QString& text);
    void showStartsAtLogin(bool startsAtLogin);

  signals:
    void websiteRequested();
    // The hide button or Escape.
    void putAwayRequested();
    // Ctrl+Q (Cmd+Q): the menu's key reaches only an open menu, and there may be no tray.
    void quitRequested();
    // The user clicked "Start at login"; `wanted` is what the checkbox now shows.
    void startAtLoginClicked(bool wanted);
    // Shown, hidden, minimized or back: onScreen() may have changed.
    void onScreenChanged();

  protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    const bool hasTray_;
    bool closing_ = false;
    QLabel* statusLabel_;  // the controls belong to the window's layout
    QLabel* songLabel_;
    QCheckBox* startupCheckbox_;
    WindowMinimizing minimizing_;
};

}  // namespace hummingtide
