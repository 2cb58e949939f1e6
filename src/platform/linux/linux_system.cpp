#include "platform/system.h"

#include "platform/linux/bus_connector.h"
#include "platform/linux/mpris_player_query.h"
#include "platform/linux/xdg_autostart_login_items.h"

#include <memory>

namespace hummingtide {

namespace {

class LinuxSystem final : public System {
  public:
    std::unique_ptr<PlayerAccess> playerAccess() override {
        // The bus's address is read here, on the thread that makes the access: the playback
        // queue, where the query is opened, must not read the environment.
        return makeMprisPlayerAccess(sessionBusAddressFromEnvironment());
    }

    std::unique_ptr<LoginItems> loginItems() override {
        return std::make_unique<XdgAutostartLoginItems>(XdgAutostartLoginItems::fromEnvironment());
    }

    // Qt draws every control from the window's dark palette; there is no system appearance.
    void useDarkAppearance() override {}

    // Showing and raising a window asks the window manager to activate it; nothing more to do.
    void activateApplication() override {}

    // Linux desktops hide windows, never an application as a whole.
    std::unique_ptr<ApplicationHiding> watchHiding(std::function<void()> /*changed*/) override {
        return nullptr;
    }

    // Nothing throttles a process that waits on a socket.
    std::unique_ptr<ServingActivity> beginServing() override { return nullptr; }
};

}  // namespace

std::unique_ptr<System> makeSystem() {
    return std::make_unique<LinuxSystem>();
}

}  // namespace hummingtide
