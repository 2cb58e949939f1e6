#pragma once

#include "common/listener_slot.h"
#include "platform/linux/mpris_bus_connection.h"
#include "playback/player_access.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace sdbus {
class IProxy;
}  // namespace sdbus

namespace hummingtide {

// The player access on Linux: reads the Spotify desktop client over MPRIS on the session bus, one
// Properties.GetAll of org.mpris.MediaPlayer2.Player per reading, mapped into the reply of the
// player query (see mpris_reply.h), and passes on the announcements its connection hears (see
// MprisBusConnection), nothing of their content.
//
// The player is addressed by the unique name that owns org.mpris.MediaPlayer2.spotify, asked of
// the bus when not yet known and remembered until the bus reports that the name changed hands. A
// call to the well-known name would make the bus start any service file registered for it; asking
// for the owner never starts anything, and a missing owner (the player is not running) is answered
// at once by the bus itself. While the player runs, a reading is one GetAll round trip.
//
// Every call to the player or the bus is given `callTimeLimit`; a player that does not answer in
// time fails the reading like any other failed call, so a frozen player cannot hold the playback
// queue for long. What follows a time-out is the playback service's to decide (it answers at once
// while the player is known to be silent), so every call here has the same limit.
class MprisPlayerQuery final : public PlayerAccess {
  public:
    static constexpr std::chrono::milliseconds kCallTimeLimit{2000};

    // The first reading connects to the session bus at `busAddress`; nothing: no bus, and so no
    // player (every reading answers so, and nothing is opened).
    explicit MprisPlayerQuery(std::optional<std::string> busAddress,
                              std::chrono::milliseconds callTimeLimit = kCallTimeLimit);
    ~MprisPlayerQuery() override;
    MprisPlayerQuery(const MprisPlayerQuery&) = delete;
    MprisPlayerQuery& operator=(const MprisPlayerQuery&) = delete;

    // One reading: the reply, or why there is none (no bus or no player: not running; a call past
    // the time limit, or a handshake still going on: not answering; an answer of another shape or
    // an error from the player: unreadable).
    PlayerAnswer read() override;
    void attachToLoop(asio::io_context& loop) override;
    void listen(Listener listener) override { announcements_.set(std::move(listener)); }

  private:
    PlayerAnswer ask();
    PlayerAnswer readPlayer(const std::string& owner);
    void forgetPlayer();

    ListenerSlot announcements_;  // outlives the connection, whose handlers call it
    std::optional<MprisBusConnection> bus_;
    std::unique_ptr<sdbus::IProxy> player_;  // addressed to playerOwner_, made on bus_
    std::string playerOwner_;
};

// The MPRIS access on the session bus at `busAddress` (nothing: no bus, and so no reading).
std::unique_ptr<PlayerAccess> makeMprisPlayerAccess(
    std::optional<std::string> busAddress,
    std::chrono::milliseconds callTimeLimit = MprisPlayerQuery::kCallTimeLimit);

}  // namespace hummingtide
