#pragma once

#include "platform/linux/bus_connector.h"
#include "playback/no_playback_reason.h"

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

// The session-bus connection the MPRIS reading uses (at one address, kept for every reconnect),
// and the player's announcements heard on it: PropertiesChanged of org.mpris.MediaPlayer2.Player,
// Seeked, and org.mpris.MediaPlayer2.spotify changing hands (the rules name the player by that
// name, so the bus sends only its signals).
//
// The connection is opened on demand and, once lost, by the next open(); the bus's handshake is
// waited for no longer than a call, and one that goes on past that is only looked at by later
// opens, without waiting. Every call on it, the bus's own included, is given `callTimeLimit`.
//
// Once attached to the playback queue's loop, the connection's descriptor is watched there, so
// signals are handled when they arrive, between readings; without a loop they are handled by the
// next dispatch. Playback queue only.
class MprisBusConnection {
  public:
    struct Events {
        std::function<void()> ownerChanged;  // the player's name moved or went
        std::function<void()> announced;     // any announcement, a change of owner included
        std::function<void()> dropped;       // the connection was let go: its proxies must go too
    };

    // How soon a watch that could not get a descriptor tries again.
    static constexpr std::chrono::milliseconds kWatchRetryDelay{250};

    // Nothing is opened yet.
    MprisBusConnection(std::string busAddress, std::chrono::milliseconds callTimeLimit,
                       Events events);
    ~MprisBusConnection();
    MprisBusConnection(const MprisBusConnection&) = delete;
    MprisBusConnection& operator=(const MprisBusConnection&) = delete;

    // Opens the connection unless it is open. Nothing when open; else why the player cannot be
    // read: no bus (so no player on it), or a bus that does not answer.
    std::optional<NoPlaybackReason> open();
    bool isOpen() const { return connection_ != nullptr; }
    // Only while open.
    sdbus::IConnection& connection() { return *connection_; }
    sdbus::IProxy& bus() { return *bus_; }

    // Runs the handlers of every signal that has arrived; never waits. False when the connection
    // is lost (and has been let go), perhaps by the call just made.
    bool dispatchSignals();
    // Lets the connection go if sd-bus has closed it: an error answer leaves it as it is.
    void forgetIfClosed();

    // Once, on the playback queue: from now on the descriptor is watched on `loop`.
    void attachToLoop(asio::io_context& loop);
    // After a reading: a watch that could not even wait to try again is taken up.
    void keepWatching();

  private:
    void watchSignals();
    void announce() const;
    void drop();
    void watchDescriptor();
    void awaitDescriptor();
    void watchAgainLater();
    void descriptorReady();

    std::chrono::milliseconds callTimeLimit_;
    Events events_;
    // A handshake with the bus has outlasted a call's limit and goes on: later opens only look
    // whether it has finished, so that a bus that never answers costs them no wait.
    bool handshakePending_ = false;
    BusConnector connector_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> bus_;
    asio::io_context* loop_ = nullptr;  // the playback queue's, once attached
    // A duplicate of the connection's descriptor, registered with the loop; nothing while no
    // connection is open, so a lost bus leaves nothing behind to wake the loop.
    std::optional<asio::posix::stream_descriptor> descriptor_;
    // Waits only while the descriptor could not be duplicated; made when attached.
    std::optional<asio::steady_timer> retryWatch_;
};

}  // namespace hummingtide
