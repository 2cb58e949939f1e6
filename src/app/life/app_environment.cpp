#include "app/life/app_environment.h"

#include <QSystemTrayIcon>

#include <utility>

namespace hummingtide {

bool desktopHasTray() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

AppEnvironment AppEnvironment::platform(std::unique_ptr<System> system,
                                        std::unique_ptr<PlayerAccess> player) {
    AppEnvironment environment;
    environment.player = std::move(player);
    environment.alerts = std::make_unique<MessageBoxAlertPresenter>();
    environment.urlOpener = std::make_unique<DesktopUrlOpener>();
    environment.loginItems = system->loginItems();
    environment.system = std::move(system);
    return environment;
}

bool AppEnvironment::complete() const {
    return alerts && urlOpener && loginItems && system && trayAvailable && reportsMinimized;
}

}  // namespace hummingtide
