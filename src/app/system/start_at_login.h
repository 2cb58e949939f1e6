#pragma once

#include "app/system/desktop.h"
#include "platform/login_items.h"

#include <functional>

namespace hummingtide {

// Keeps the "Start at login" checkbox and the system's login item in step: a click registers or
// unregisters the helper, and the checkbox shows what will happen at the next login. Main thread.
class StartAtLogin {
  public:
    // Both outlive this object. `show` puts a state on the checkbox (the window's).
    StartAtLogin(LoginItems& loginItems, Desktop& desktop, std::function<void(bool)> show);

    // The user clicked the checkbox, which now shows `wanted`.
    void clicked(bool wanted);
    // The checkbox shows the system's status now: the user may have changed the login item in
    // the system's settings meanwhile.
    void showStatus();
    // Once, at launch: where the application runs from a disk image or a translocated copy, no
    // registration can succeed, and the user is told to move it to Applications.
    void adviseMoveWhereNoRegistrationLasts();

  private:
    // A registration the system keeps waiting for the user's approval starts nothing at login.
    void askForApproval();

    LoginItems& loginItems_;
    Desktop& desktop_;
    std::function<void(bool)> show_;
};

}  // namespace hummingtide
