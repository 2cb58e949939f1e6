#include "platform/linux/mpris_player_query.h"

#include "platform/linux/bus_connector.h"
#include "platform/linux/mpris_reply.h"
#include "platform/linux/sdbus_compat.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <utility>

namespace hummingtide {

namespace {

constexpr const char* kSpotifyBusName = "org.mpris.MediaPlayer2.spotify";
constexpr const char* kPlayerObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusObjectPath = "/org/freedesktop/DBus";

// The answers by which the bus says that nobody owns the name asked for.
bool isNoOwnerError(const sdbus::Error& error) {
    return error.getName() == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
           error.getName() == "org.freedesktop.DBus.Error.ServiceUnknown";
}

// sd-bus gives up on a call past its time limit with ETIMEDOUT; the bus itself may answer NoReply.
bool isTimeoutError(const sdbus::Error& error) {
    return error.getName() == "org.freedesktop.DBus.Error.Timeout" ||
           error.getName() == "org.freedesktop.DBus.Error.NoReply";
}

}  // namespace

MprisPlayerQuery::MprisPlayerQuery(std::string busAddress, std::chrono::milliseconds callTimeLimit,
                                   Announce announce)
    : callTimeLimit_(callTimeLimit),
      connector_(std::move(busAddress)),
      announce_(std::move(announce)) {}

// The watches go first: their pending waits then complete as aborted, and their handlers touch
// nothing. The connection is let go without waiting for it, so that quit never waits on a bus.
MprisPlayerQuery::~MprisPlayerQuery() {
    retryWatch_.reset();
    descriptor_.reset();
    player_.reset();
    bus_.reset();
    closeInBackground(std::move(connection_));
}

PlayerAnswer MprisPlayerQuery::execute() {
    // Every failure is a value here: an exception must not leave the playback queue's work item.
    try {
        PlayerAnswer answer = ask();
        if (connection_ && loop_ != nullptr && !descriptor_) {
            // A watch that could not even wait to try again is taken up by the next reading.
            watchDescriptor();
        }
        return answer;
    } catch (const std::exception&) {
        return PlayerAnswer::none(NoPlaybackReason::unreadable);
    }
}

void MprisPlayerQuery::attachToLoop(asio::io_context& loop) {
    loop_ = &loop;
    try {
        // Made now, while descriptors are plentiful: the loop's timers need some of their own
        // the first time, and a retry is wanted just when there are none left.
        retryWatch_.emplace(loop);
    } catch (const std::exception&) {
        retryWatch_.reset();
    }
    watchDescriptor();
}

// Every path that made a call ends with a dispatch: signals that came in while a call waited for
// its answer are held by sd-bus then, no longer in the socket, so the descriptor would not wake the
// loop for them.
PlayerAnswer MprisPlayerQuery::ask() {
    if (const std::optional<NoPlaybackReason> notConnected = connect()) {
        return PlayerAnswer::none(*notConnected);
    }
    if (!dispatchSignals()) {
        return PlayerAnswer::none(NoPlaybackReason::notRunning);
    }
    if (player_) {
        // The owner found by an earlier reading is asked straight away: one round trip.
        PlayerAnswer answer = readPlayer(playerOwner_);
        // The bus queues a change of owner ahead of any later reply, so a change that came
        // before this answer is seen here and the answer, from a former owner, is not used.
        if (!dispatchSignals()) {
            return PlayerAnswer::none(NoPlaybackReason::notRunning);
        }
        if (player_) {
            return answer;
        }
    }
    std::string owner;
    try {
        sdbus::MethodCall call = dbus::createMethodCall(*bus_, kBusName, "GetNameOwner");
        call << std::string(kSpotifyBusName);
        dbus::forbidAutoStart(call);
        sdbus::MethodReply reply = bus_->callMethod(call);
        reply >> owner;
    } catch (const sdbus::Error& error) {
        const bool noOwner = isNoOwnerError(error);
        if (!noOwner) {
            forgetConnectionIfClosed();
        }
        dispatchSignals();
        return PlayerAnswer::none(noOwner                 ? NoPlaybackReason::notRunning
                                  : isTimeoutError(error) ? NoPlaybackReason::notAnswering
                                  : connection_           ? NoPlaybackReason::unreadable
                                                          : NoPlaybackReason::notRunning);
    }
    PlayerAnswer answer = readPlayer(owner);
    dispatchSignals();
    return answer;
}

// Runs the handlers of every signal that has arrived; never waits. False when the connection
// is lost (and has been let go), perhaps by the call just made. A dispatch that fails while the
// connection still looks open leaves sd-bus in a state nothing here can repair, so that connection
// is let go as well and the next reading opens a new one.
bool MprisPlayerQuery::dispatchSignals() {
    if (!connection_) {
        return false;
    }
    try {
        while (dbus::processPendingEvent(*connection_)) {
        }
        return true;
    } catch (const sdbus::Error&) {
        dropConnection();
        return false;
    }
}

PlayerAnswer MprisPlayerQuery::readPlayer(const std::string& owner) {
    try {
        if (!player_ || owner != playerOwner_) {
            player_ = dbus::createProxy(*connection_, owner, kPlayerObjectPath);
            playerOwner_ = owner;
        }
        sdbus::MethodCall call = dbus::createMethodCall(*player_, kPropertiesInterface, "GetAll");
        call << std::string(kPlayerInterface);
        dbus::forbidAutoStart(call);
        sdbus::MethodReply reply = player_->callMethod(call);
        // An answer of another shape is no reading, and says nothing about the connection.
        std::optional<PlayerReply> read = replyFromGetAllAnswer(reply);
        return read ? PlayerAnswer::of(std::move(*read))
                    : PlayerAnswer::none(NoPlaybackReason::unreadable);
    } catch (const sdbus::Error& error) {
        // The player may have quit between the owner lookup and this call.
        if (isNoOwnerError(error)) {
            forgetPlayer();
            return PlayerAnswer::none(NoPlaybackReason::notRunning);
        }
        forgetConnectionIfClosed();
        if (isTimeoutError(error)) {
            return PlayerAnswer::none(NoPlaybackReason::notAnswering);
        }
        // A player that answers with an error, or a bus that went away meanwhile.
        return PlayerAnswer::none(connection_ ? NoPlaybackReason::unreadable
                                              : NoPlaybackReason::notRunning);
    }
}

// A connection lost with its bus (the session ended, the daemon restarted) is reopened by the next
// reading, once per reading: a bus that stays away costs one failed connect per reading, no loop.
// Opening waits for the bus's handshake no longer than a call to the player may take; a handshake
// that goes on past that is only looked at by the next readings, which do not wait for it again
// (a bus that accepts and never answers must not hold every reading). Nothing when connected; else
// why the player cannot be read: no bus (so no player on it), or a bus that does not answer.
std::optional<NoPlaybackReason> MprisPlayerQuery::connect() {
    if (connection_) {
        return std::nullopt;
    }
    BusConnector::Result opened =
        connector_.connect(handshakePending_ ? std::chrono::milliseconds(0) : callTimeLimit_);
    handshakePending_ = opened.stillOpening;
    if (!opened.connection) {
        return opened.stillOpening ? NoPlaybackReason::notAnswering : NoPlaybackReason::notRunning;
    }
    connection_ = std::move(opened.connection);
    try {
        limitCalls();
        watchPlayer();
        watchDescriptor();
        return std::nullopt;
    } catch (const sdbus::Error&) {
        dropConnection();
        return NoPlaybackReason::notRunning;
    }
}

// Applies to every call made on the connection, including the bus's own (the match below, the
// owner lookup). A call past the limit fails with a time-out error; its late answer, should one
// come, is discarded by sd-bus.
void MprisPlayerQuery::limitCalls() {
    connection_->setMethodCallTimeout(callTimeLimit_);
}

// The remembered owner is dropped as soon as the bus says the name has moved or gone, so the next
// reading looks it up again; that, and every change the player announces, is passed on. The bus
// sends only the player's own signals: the rules name it by its well-known name.
void MprisPlayerQuery::watchPlayer() {
    bus_ = dbus::createProxy(*connection_, kBusName, kBusObjectPath);
    dbus::addMatch(*connection_,
                   std::string("type='signal',sender='") + kBusName + "',interface='" + kBusName +
                       "',member='NameOwnerChanged',arg0='" + kSpotifyBusName + "'",
                   [this] {
                       forgetPlayer();
                       announce();
                   });
    const std::string fromPlayer = std::string("type='signal',sender='") + kSpotifyBusName +
                                   "',path='" + kPlayerObjectPath + "',";
    dbus::addMatch(*connection_,
                   fromPlayer + "interface='" + kPropertiesInterface +
                       "',member='PropertiesChanged',arg0='" + kPlayerInterface + "'",
                   [this] { announce(); });
    dbus::addMatch(*connection_,
                   fromPlayer + "interface='" + kPlayerInterface + "',member='Seeked'",
                   [this] { announce(); });
}

void MprisPlayerQuery::announce() {
    if (announce_) {
        announce_();
    }
}

// Between readings the loop sleeps on the connection's descriptor and wakes only when the bus
// sends something: no timer, no thread of its own. sd-bus keeps no timeouts of its own here (the
// query makes no asynchronous calls), so the descriptor is all there is to wait for. The watch
// lasts as long as the connection: when the duplicate cannot be made (no descriptor left, under a
// flood of connections), it is tried again a little later rather than given up.
void MprisPlayerQuery::watchDescriptor() {
    descriptor_.reset();
    if (retryWatch_) {
        retryWatch_->cancel();
    }
    if (loop_ == nullptr || !connection_) {
        return;
    }
    // A duplicate, which the loop may close: the connection's own stays with sd-bus.
    const int duplicate = ::fcntl(connection_->getEventLoopPollData().fd, F_DUPFD_CLOEXEC, 0);
    if (duplicate >= 0) {
        try {
            descriptor_.emplace(*loop_, duplicate);
            awaitDescriptor();
            return;
        } catch (const std::exception&) {
            descriptor_.reset();
            ::close(duplicate);
        }
    }
    watchAgainLater();
}

// Until then, the readings still handle whatever has arrived.
void MprisPlayerQuery::watchAgainLater() {
    descriptor_.reset();
    if (!retryWatch_) {
        return;  // the next reading tries again
    }
    retryWatch_->expires_after(kWatchRetryDelay);
    retryWatch_->async_wait([this](const asio::error_code& error) {
        // Aborted: the connection, or the whole query, is gone.
        if (!error) {
            watchDescriptor();
        }
    });
}

void MprisPlayerQuery::awaitDescriptor() {
    descriptor_->async_wait(asio::posix::descriptor_base::wait_read,
                            [this](const asio::error_code& error) {
                                // Aborted: the descriptor, or the whole query, is gone.
                                if (!error) {
                                    descriptorReady();
                                } else if (error != asio::error::operation_aborted) {
                                    watchAgainLater();
                                }
                            });
}

void MprisPlayerQuery::descriptorReady() {
    // Nothing may leave a handler on the playback queue.
    try {
        if (!dispatchSignals()) {
            return;  // lost, and let go with its descriptor
        }
        // A closed connection keeps its descriptor readable; it is dropped rather than waited on.
        forgetConnectionIfClosed();
        if (!connection_) {
            return;
        }
        awaitDescriptor();
    } catch (const std::exception&) {
        // The connection lives on, so its watch must too.
        watchAgainLater();
    }
}

void MprisPlayerQuery::forgetPlayer() {
    player_.reset();
    playerOwner_.clear();
}

// An error answer from the player or the bus leaves the connection as it is; only a connection
// that sd-bus has closed is let go.
void MprisPlayerQuery::forgetConnectionIfClosed() {
    try {
        (void)connection_->getUniqueName();
    } catch (const sdbus::Error&) {
        dropConnection();
    }
}

void MprisPlayerQuery::dropConnection() {
    forgetPlayer();
    if (retryWatch_) {
        retryWatch_->cancel();
    }
    descriptor_.reset();
    bus_.reset();
    closeInBackground(std::move(connection_));
}

}  // namespace hummingtide
