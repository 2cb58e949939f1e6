#pragma once

#include "platform/linux/bus_connector.h"
#include "playback/player_reply.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sdbus {
class IConnection;
class IProxy;
}  // namespace sdbus

namespace hummingtide {

// Reads the Spotify desktop client over MPRIS on the session bus (at one address, kept for every
// reconnect): one Properties.GetAll of org.mpris.MediaPlayer2.Player per reading,
// mapped into the reply of the player query (see mpris_reply.h).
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
//
// The connection to the bus is opened by the first reading and, once lost, by the next one; the
// bus's handshake is waited for no longer than a call, and one that goes on past that is only
// looked at by later readings, without waiting.
//
// The player's announcements (PropertiesChanged of the player interface, Seeked, and the name
// changing hands) are passed to `announce`, nothing of their content. Once attached to the
// playback queue's loop, the query watches the connection's descriptor there, so signals are
// handled when they arrive, between readings; without a loop they are handled by the next reading.
class MprisPlayerQuery final {
  public:
    using Announce = std::function<void()>;

    static constexpr std::chrono::milliseconds kCallTimeLimit{2000};
    // How soon a watch that could not get a descriptor tries again.
    static constexpr std::chrono::milliseconds kWatchRetryDelay{250};

    // Nothing is opened yet: the first reading connects to the session bus at `busAddress`.
    MprisPlayerQuery(std::string busAddress, std::chrono::milliseconds callTimeLimit,
                     Announce announce = {});
    ~MprisPlayerQuery();
    MprisPlayerQuery(const MprisPlayerQuery&) = delete;
    MprisPlayerQuery& operator=(const MprisPlayerQuery&) = delete;

    // One reading: the reply, or why there is none (no bus or no player: not running; a call past
    // the time limit, or a handshake still going on: not answering; an answer of another shape or
    // an error from the player: unreadable).
    PlayerAnswer execute();
    // Once, on the playback queue: from now on the query watches its connection on `loop`.
    void attachToLoop(asio::io_context& loop);

  private:
    std::optional<NoPlaybackReason> connect();
    void limitCalls();
    PlayerAnswer ask();
    PlayerAnswer readPlayer(const std::string& owner);
    void forgetConnectionIfClosed();
    void dropConnection();
    void watchPlayer();
    bool dispatchSignals();
    void forgetPlayer();
    void announce();
    void watchDescriptor();
    void awaitDescriptor();
    void watchAgainLater();
    void descriptorReady();

    std::chrono::milliseconds callTimeLimit_;
    // A handshake with the bus has outlasted a reading's limit and goes on: later readings only
    // look whether it has finished, so that a bus that never answers costs them no wait.
    bool handshakePending_ = false;
    BusConnector connector_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> bus_;
    std::unique_ptr<sdbus::IProxy> player_;  // addressed to playerOwner_
    std::string playerOwner_;
    Announce announce_;
    asio::io_context* loop_ = nullptr;  // the playback queue's, once attached
    // A duplicate of the connection's descriptor, registered with the loop; nothing while no
    // connection is open, so a lost bus leaves nothing behind to wake the loop.
    std::optional<asio::posix::stream_descriptor> descriptor_;
    // Waits only while the descriptor could not be duplicated; made when attached.
    std::optional<asio::steady_timer> retryWatch_;
};

}  // namespace hummingtide
