#include "platform/linux/mpris_bus_connection.h"

#include "platform/linux/mpris_names.h"
#include "platform/linux/sdbus_compat.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <utility>

namespace hummingtide {

using namespace mpris;

MprisBusConnection::MprisBusConnection(std::string busAddress,
                                       std::chrono::milliseconds callTimeLimit, Events events)
    : callTimeLimit_(callTimeLimit),
      events_(std::move(events)),
      connector_(std::move(busAddress)) {}

// The watches go first: their pending waits then complete as aborted, and their handlers touch
// nothing. The connection is let go without waiting for it, so that quit never waits on a bus.
MprisBusConnection::~MprisBusConnection() {
    retryWatch_.reset();
    descriptor_.reset();
    bus_.reset();
    closeInBackground(std::move(connection_));
}

// A connection lost with its bus (the session ended, the daemon restarted) is reopened by the next
// reading, once per reading: a bus that stays away costs one failed connect per reading, no loop.
// Opening waits for the bus's handshake no longer than a call to the player may take; a handshake
// that goes on past that is only looked at by the next readings, which do not wait for it again
// (a bus that accepts and never answers must not hold every reading).
std::optional<NoPlaybackReason> MprisBusConnection::open() {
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
        // Every call on the connection, the bus's own included (the matches below, the owner
        // lookup): a call past the limit fails with a time-out error; its late answer, should one
        // come, is discarded by sd-bus.
        connection_->setMethodCallTimeout(callTimeLimit_);
        watchSignals();
        watchDescriptor();
        return std::nullopt;
    } catch (const sdbus::Error&) {
        drop();
        return NoPlaybackReason::notRunning;
    }
}

// A dispatch that fails while the connection still looks open leaves sd-bus in a state nothing
// here can repair, so that connection is let go as well and the next reading opens a new one.
bool MprisBusConnection::dispatchSignals() {
    if (!connection_) {
        return false;
    }
    try {
        while (dbus::processPendingEvent(*connection_)) {
        }
        return true;
    } catch (const sdbus::Error&) {
        drop();
        return false;
    }
}

void MprisBusConnection::forgetIfClosed() {
    if (!connection_) {
        return;
    }
    try {
        (void)connection_->getUniqueName();
    } catch (const sdbus::Error&) {
        drop();
    }
}

void MprisBusConnection::attachToLoop(asio::io_context& loop) {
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

void MprisBusConnection::keepWatching() {
    if (connection_ && loop_ != nullptr && !descriptor_) {
        watchDescriptor();
    }
}

// The reading drops the player's owner it remembers as soon as the bus says the name has moved or
// gone, so that the next reading looks it up again; that, and every change the player announces,
// is passed on.
void MprisBusConnection::watchSignals() {
    bus_ = dbus::createProxy(*connection_, kBusName, kBusObjectPath);
    dbus::addMatch(*connection_,
                   std::string("type='signal',sender='") + kBusName + "',interface='" + kBusName +
                       "',member='NameOwnerChanged',arg0='" + kSpotifyBusName + "'",
                   [this] {
                       if (events_.ownerChanged) {
                           events_.ownerChanged();
                       }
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

void MprisBusConnection::announce() const {
    if (events_.announced) {
        events_.announced();
    }
}

// Between readings the loop sleeps on the connection's descriptor and wakes only when the bus
// sends something: no timer, no thread of its own. sd-bus keeps no timeouts of its own here (the
// query makes no asynchronous calls), so the descriptor is all there is to wait for. The watch
// lasts as long as the connection: when the duplicate cannot be made (no descriptor left, under a
// flood of connections), it is tried again a little later rather than given up.
void MprisBusConnection::watchDescriptor() {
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
void MprisBusConnection::watchAgainLater() {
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

void MprisBusConnection::awaitDescriptor() {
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

void MprisBusConnection::descriptorReady() {
    // Nothing may leave a handler on the playback queue.
    try {
        if (!dispatchSignals()) {
            return;  // lost, and let go with its descriptor
        }
        // A closed connection keeps its descriptor readable; it is dropped rather than waited on.
        forgetIfClosed();
        if (!connection_) {
            return;
        }
        awaitDescriptor();
    } catch (const std::exception&) {
        // The connection lives on, so its watch must too.
        watchAgainLater();
    }
}

void MprisBusConnection::drop() {
    // The proxies made on the connection go before it.
    if (events_.dropped) {
        events_.dropped();
    }
    if (retryWatch_) {
        retryWatch_->cancel();
    }
    descriptor_.reset();
    bus_.reset();
    closeInBackground(std::move(connection_));
}

}  // namespace hummingtide
