#pragma once

#include "app/system/desktop.h"
#include "core/helper_core.h"
#include "platform/login_items.h"
#include "platform/system.h"
#include "playback/player_access.h"

#include <memory>

namespace hummingtide {

// What the application reaches outside itself; tests give stand-ins.
struct AppEnvironment {
    std::unique_ptr<PlayerAccess> player;
    // The port, and the times and timers of the watchers; tests give their own.
    CoreSettings core;
    // Alerts, the website, and what the window relies on: a tray, minimizing reported (both asked
    // once, at launch).
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<LoginItems> loginItems;
    // Activation, the application's hiding, and the activity held while the server serves.
    std::unique_ptr<System> system;

    // The system's own services, and `player`, which main makes from it first, before any thread
    // exists (it may read the environment).
    static AppEnvironment platform(std::unique_ptr<System> system,
                                   std::unique_ptr<PlayerAccess> player);

    // False when a service is missing: a programming error.
    bool complete() const;
};

}  // namespace hummingtide
