#pragma once

#include "platform/application_hiding.h"
#include "platform/login_items.h"
#include "platform/serving_activity.h"
#include "playback/player_access.h"

#include <functional>
#include <memory>

namespace hummingtide {

// What the system does for the application: one implementation per system, in its folder
// (linux/linux_system.cpp, macos/mac_system.mm), made by that folder's makeSystem(), which the
// build chooses; another system is one more folder. Main thread.
class System {
  public:
    virtual ~System() = default;

    // The player: MPRIS on the session bus (Linux), Spotify's scripting interface and its
    // notification (macOS). Made before any other thread exists, since it may read the
    // environment.
    virtual std::unique_ptr<PlayerAccess> playerAccess() = 0;
    // The application's own registration at login.
    virtual std::unique_ptr<LoginItems> loginItems() = 0;
    // Draws the application's windows, controls and alerts in the system's dark appearance, where
    // the toolkit does not draw them all from the window's palette.
    virtual void useDarkAppearance() = 0;
    // Makes this the active application even while another one is in front, so that a window
    // brought forward afterwards is not left behind the other application's windows.
    virtual void activateApplication() = 0;
    // Whether the system has hidden the whole application; `changed` runs on the main thread when
    // it hides or shows it again, while the object lives. Nothing where no system hides an
    // application as a whole.
    virtual std::unique_ptr<ApplicationHiding> watchHiding(std::function<void()> changed) = 0;
    // Keeps the system from throttling the helper while it serves; nothing where nothing would.
    virtual std::unique_ptr<ServingActivity> beginServing() = 0;
};

// The system this build runs on.
std::unique_ptr<System> makeSystem();

}  // namespace hummingtide
