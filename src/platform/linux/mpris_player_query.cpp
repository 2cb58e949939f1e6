#include "platform/linux/mpris_player_query.h"

#include "platform/linux/mpris_reply.h"

#include <sdbus-c++/sdbus-c++.h>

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

}  // namespace

std::unique_ptr<MprisPlayerQuery> MprisPlayerQuery::open() {
    try {
        return std::make_unique<MprisPlayerQuery>(sdbus::createSessionBusConnection());
    } catch (const sdbus::Error&) {
        return nullptr;
    }
}

MprisPlayerQuery::MprisPlayerQuery(std::unique_ptr<sdbus::IConnection> connection)
    : connection_(std::move(connection)),
      bus_(sdbus::createProxy(*connection_, kBusName, kBusObjectPath)) {}

MprisPlayerQuery::~MprisPlayerQuery() = default;

std::optional<PlayerReply> MprisPlayerQuery::execute() {
    // Every failure is a value here: an exception must not leave the playback queue's work item.
    try {
        if (!connected()) {
            return std::nullopt;
        }
        std::string owner;
        try {
            sdbus::MethodCall call = bus_->createMethodCall(kBusName, "GetNameOwner");
            call << std::string(kSpotifyBusName);
            sdbus::MethodReply reply = bus_->callMethod(call);
            reply >> owner;
        } catch (const sdbus::Error& error) {
            if (isNoOwnerError(error)) {
                return PlayerReply{};
            }
            forgetConnectionIfClosed();
            return std::nullopt;
        }
        return readPlayer(owner);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PlayerReply> MprisPlayerQuery::readPlayer(const std::string& owner) {
    try {
        if (!player_ || owner != playerOwner_) {
            player_ = sdbus::createProxy(*connection_, owner, kPlayerObjectPath);
            playerOwner_ = owner;
        }
        sdbus::MethodCall call = player_->createMethodCall(kPropertiesInterface, "GetAll");
        call << std::string(kPlayerInterface);
        sdbus::MethodReply reply = player_->callMethod(call);
        MprisProperties properties;
        reply >> properties;
        return replyFromMprisProperties(properties);
    } catch (const sdbus::Error& error) {
        // The player may have quit between the owner lookup and this call.
        if (isNoOwnerError(error)) {
            return PlayerReply{};
        }
        forgetConnectionIfClosed();
        return std::nullopt;
    }
}

// A connection lost with its bus (the session ended, the daemon restarted) is reopened by the next
// reading, once per reading: a bus that stays away costs one failed connect per reading, no loop.
bool MprisPlayerQuery::connected() {
    if (connection_) {
        return true;
    }
    try {
        connection_ = sdbus::createSessionBusConnection();
        bus_ = sdbus::createProxy(*connection_, kBusName, kBusObjectPath);
        return true;
    } catch (const sdbus::Error&) {
        bus_.reset();
        connection_.reset();
        return false;
    }
}

// An error answer from the player or the bus leaves the connection as it is; only a connection
// that sd-bus has closed is let go.
void MprisPlayerQuery::forgetConnectionIfClosed() {
    try {
        (void)connection_->getUniqueName();
    } catch (const sdbus::Error&) {
        player_.reset();
        playerOwner_.clear();
        bus_.reset();
        connection_.reset();
    }
}

std::unique_ptr<PlayerQuery> makePlatformPlayerQuery() {
    return MprisPlayerQuery::open();
}

}  // namespace hummingtide
