#include "platform/player_access.h"

#include "platform/linux/bus_connector.h"
#include "platform/linux/mpris_player_access.h"
#include "platform/linux/mpris_player_query.h"
#include "playback/listener_slot.h"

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
                      std::chrono::milliseconds callTimeLimit)
        : busAddress_(std::move(busAddress)), callTimeLimit_(callTimeLimit) {}

    PlayerAnswer read() override {
        if (!query_) {
            // No bus now, so no player on it; the next reading tries again.
            if (!busAddress_) {
                return PlayerAnswer::failed(NoPlaybackReason::notRunning);
            }
            query_ = MprisPlayerQuery::open(*busAddress_, callTimeLimit_,
                                            [this] { announcements_.call(); });
            if (!query_) {
                return PlayerAnswer::failed(NoPlaybackReason::notRunning);
            }
            if (loop_ != nullptr) {
                query_->attachToLoop(*loop_);
            }
            // A handshake that outlasted the limit has used this reading's time; later readings
            // only look whether it has finished.
            if (!query_->connected()) {
                return PlayerAnswer::failed(NoPlaybackReason::notAnswering);
            }
        }
        return query_->execute();
    }

    void attachToLoop(asio::io_context& loop) override { loop_ = &loop; }

    void listen(Listener listener) override { announcements_.set(std::move(listener)); }

  private:
    const std::optional<std::string> busAddress_;
    const std::chrono::milliseconds callTimeLimit_;
    asio::io_context* loop_ = nullptr;
    ListenerSlot announcements_;  // outlives the query, which calls it
    std::unique_ptr<MprisPlayerQuery> query_;
};

}  // namespace

std::unique_ptr<PlayerAccess> makeMprisPlayerAccess(std::optional<std::string> busAddress,
                                                    std::chrono::milliseconds callTimeLimit) {
    return std::make_unique<MprisPlayerAccess>(std::move(busAddress), callTimeLimit);
}

std::unique_ptr<PlayerAccess> makePlatformPlayerAccess() {
    // The bus's address is read here, on the thread that makes the access: the playback queue,
    // where the query is opened, must not read the environment.
    return makeMprisPlayerAccess(sessionBusAddressFromEnvironment());
}

}  // namespace hummingtide
