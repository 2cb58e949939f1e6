/*
 * Assembles the application's outside services and checks those the delegate keeps.
 */
#include "app/life/app_environment.h"

#include <utility>

namespace hummingtide {

AppEnvironment AppEnvironment::platform(std::unique_ptr<System> system,
                                        std::unique_ptr<PlayerAccess> player) {
    AppEnvironment environment;
    environment.player = std::move(player);
    environment.desktop = makeQtDesktop();
    // Must come before the move below, which leaves `system` null.
    environment.loginItems = system->loginItems();
    environment.system = std::move(system);
    return environment;
}

bool AppEnvironment::complete() const {
    // The player is left out: AppDelegate has moved it into the core before asking.
    return desktop && loginItems && system;
}

}  // namespace hummingtide
