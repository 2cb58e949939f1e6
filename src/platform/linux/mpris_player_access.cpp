#include "platform/linux/mpris_player_access.h"

#include "common/listener_slot.h"
#include "platform/linux/bus_connector.h"
#include "platform/linux/mpris_player_query.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace hummingtide {

namespace {

// The MPRIS query on the session bus, and the announcements it hears on its own connection.
class MprisPlayerAccess final : public PlayerAccess {
  public:
    MprisPlayerAccess(std::optional<std::string> busAddress,
                      std::chrono::milliseconds callTimeLimit) {
        if (busAddress) {
            query_.emplace(std::move(*busAddress), callTimeLimit,
                           [this] { announcements_.call(); });
        }
    }

    PlayerAnswer read() override {
        // No bus, so no player on it.
        return query_ ? query_->execute() : PlayerAnswer::none(NoPlaybackReason::notRunning);
    }

    void attachToLoop(asio::io_context& loop) override {
        if (query_) {
            query_->attachToLoop(loop);
        }
    }

    void listen(Listener listener) override { announcements_.set(std::move(listener)); }

  private:
    ListenerSlot announcements_;  // outlives the query, which calls it
    std::optional<MprisPlayerQuery> query_;
};

}  // namespace

std::unique_ptr<PlayerAccess> makeMprisPlayerAccess(std::optional<std::string> busAddress,
                                                    std::chrono::milliseconds callTimeLimit) {
    return std::make_unique<MprisPlayerAccess>(std::move(busAddress), callTimeLimit);
}

}  // namespace hummingtide
