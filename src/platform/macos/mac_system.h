#pragma once

#include "platform/system.h"

#include <functional>
#include <memory>

// What each of the macOS files does for mac_system.mm, which makes them the System.

namespace hummingtide::macos {

std::unique_ptr<PlayerAccess> makeSpotifyPlayerAccess();     // player_access.mm
std::unique_ptr<LoginItems> makeMainAppServiceLoginItems();  // sm_app_service_login_items.mm
void useDarkAqua();                                          // appearance.mm
void activate();                                             // activation.mm
std::unique_ptr<ApplicationHiding> watchApplicationHiding(
    std::function<void()> changed);                             // application_hiding.mm
std::unique_ptr<ServingActivity> beginUserInitiatedActivity();  // serving_activity.mm

}  // namespace hummingtide::macos
