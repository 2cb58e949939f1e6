#include "platform/macos/mac_system.h"

#include <utility>

namespace hummingtide {

namespace {

class MacSystem final : public System {
  public:
    std::unique_ptr<PlayerAccess> playerAccess() override {
        return macos::makeSpotifyPlayerAccess();
    }
    std::unique_ptr<LoginItems> loginItems() override {
        return macos::makeMainAppServiceLoginItems();
    }
    void useDarkAppearance() override { macos::useDarkAqua(); }
    void activateApplication() override { macos::activate(); }
    std::unique_ptr<ApplicationHiding> watchHiding(std::function<void()> changed) override {
        return macos::watchApplicationHiding(std::move(changed));
    }
    std::unique_ptr<ServingActivity> beginServing() override {
        return macos::beginUserInitiatedActivity();
    }
};

}  // namespace

std::unique_ptr<System> makeSystem() {
    return std::make_unique<MacSystem>();
}

}  // namespace hummingtide
