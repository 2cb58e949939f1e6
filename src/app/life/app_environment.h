#pragma once

#include "app/system/alert_presenter.h"
#include "app/system/url_opener.h"
#include "core/helper_core.h"
#include "platform/login_items.h"
#include "platform/system.h"
#include "platform/window_system/window_minimizing.h"
#include "playback/player_access.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace hummingtide {

// Whether the desktop has a tray or status-notifier host to show the menu-bar item.
bool desktopHasTray();

// What the application reaches outside itself; tests give stand-ins.
struct AppEnvironment {
    std::unique_ptr<PlayerAccess> player;
    // The port, and the times and timers of the watchers; tests give their own.
    CoreSettings core;
    std::unique_ptr<AlertPresenter> alerts;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<LoginItems> loginItems;
    // Activation, the application's hiding, and the activity held while the server serves.
    std::unique_ptr<System> system;
    // Whether the desktop shows tray (menu-bar) items; asked once, at launch.
    std::function<bool()> trayAvailable = desktopHasTray;
    // Asked once, at launch.
    std::function<bool()> reportsMinimized = windowSystemReportsMinimized;

    // The system's own services, and `player`, which main makes from it first, before any thread
    // exists (it may read the environment).
    static AppEnvironment platform(std::unique_ptr<System> system,
                                   std::unique_ptr<PlayerAccess> player);

    // False when a service is missing: a programming error.
    bool complete() const;
};

}  // namespace hummingtide
