#include "platform/linux/mpris_player_query.h"

#include "platform/linux/mpris_names.h"
#include "platform/linux/mpris_reply.h"
#include "platform/linux/sdbus_compat.h"

#include <exception>
#include <utility>

namespace hummingtide {

using namespace mpris;

namespace {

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

MprisPlayerQuery::MprisPlayerQuery(std::optional<std::string> busAddress,
                                   std::chrono::milliseconds callTimeLimit) {
    if (busAddress) {
        bus_.emplace(std::move(*busAddress), callTimeLimit,
                     MprisBusConnection::Events{.ownerChanged = [this] { forgetPlayer(); },
                                                .announced = [this] { announcements_.call(); },
                                                .dropped = [this] { forgetPlayer(); }});
    }
}

// The player's proxy goes before the connection it was made on.
MprisPlayerQuery::~MprisPlayerQuery() {
    player_.reset();
    bus_.reset();
}

PlayerAnswer MprisPlayerQuery::read() {
    if (!bus_) {
        return PlayerAnswer::none(NoPlaybackReason::notRunning);  // no bus, so no player on it
    }
    // Every failure is a value here: an exception must not leave the playback queue's work item.
    try {
        PlayerAnswer answer = ask();
        bus_->keepWatching();
        return answer;
    } catch (const std::exception&) {
        return PlayerAnswer::none(NoPlaybackReason::unreadable);
    }
}

void MprisPlayerQuery::attachToLoop(asio::io_context& loop) {
    if (bus_) {
        bus_->attachToLoop(loop);
    }
}

// Every path that made a call ends with a dispatch: signals that came in while a call waited for
// its answer are held by sd-bus then, no longer in the socket, so the descriptor would not wake the
// loop for them.
PlayerAnswer MprisPlayerQuery::ask() {
    if (const std::optional<NoPlaybackReason> notConnected = bus_->open()) {
        return PlayerAnswer::none(*notConnected);
    }
    if (!bus_->dispatchSignals()) {
        return PlayerAnswer::none(NoPlaybackReason::notRunning);
    }
    if (player_) {
        // The owner found by an earlier reading is asked straight away: one round trip.
        PlayerAnswer answer = readPlayer(playerOwner_);
        // The bus queues a change of owner ahead of any later reply, so a change that came
        // before this answer is seen here and the answer, from a former owner, is not used.
        if (!bus_->dispatchSignals()) {
            return PlayerAnswer::none(NoPlaybackReason::notRunning);
        }
        if (player_) {
            return answer;
        }
    }
    std::string owner;
    try {
        sdbus::MethodCall call = dbus::createMethodCall(bus_->bus(), kBusName, "GetNameOwner");
        call << std::string(kSpotifyBusName);
        dbus::forbidAutoStart(call);
        sdbus::MethodReply reply = bus_->bus().callMethod(call);
        reply >> owner;
    } catch (const sdbus::Error& error) {
        const bool noOwner = isNoOwnerError(error);
        if (!noOwner) {
            bus_->forgetIfClosed();
        }
        bus_->dispatchSignals();
        return PlayerAnswer::none(noOwner                 ? NoPlaybackReason::notRunning
                                  : isTimeoutError(error) ? NoPlaybackReason::notAnswering
                                  : bus_->isOpen()        ? NoPlaybackReason::unreadable
                                                          : NoPlaybackReason::notRunning);
    }
    PlayerAnswer answer = readPlayer(owner);
    bus_->dispatchSignals();
    return answer;
}

PlayerAnswer MprisPlayerQuery::readPlayer(const std::string& owner) {
    try {
        if (!player_ || owner != playerOwner_) {
            player_ = dbus::createProxy(bus_->connection(), owner, kPlayerObjectPath);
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
        bus_->forgetIfClosed();
        if (isTimeoutError(error)) {
            return PlayerAnswer::none(NoPlaybackReason::notAnswering);
        }
        // A player that answers with an error, or a bus that went away meanwhile.
        return PlayerAnswer::none(bus_->isOpen() ? NoPlaybackReason::unreadable
                                                 : NoPlaybackReason::notRunning);
    }
}

void MprisPlayerQuery::forgetPlayer() {
    player_.reset();
    playerOwner_.clear();
}

std::unique_ptr<PlayerAccess> makeMprisPlayerAccess(std::optional<std::string> busAddress,
                                                    std::chrono::milliseconds callTimeLimit) {
    return std::make_unique<MprisPlayerQuery>(std::move(busAddress), callTimeLimit);
}

}  // namespace hummingtide
