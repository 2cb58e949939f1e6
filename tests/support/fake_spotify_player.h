#pragma once

#include "support/sdbus_service.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hummingtide::testing {

// The value of the MPRIS Metadata property (a{sv}). Tests build it with exactly the D-Bus types
// they want on the wire, e.g. sdbus::ObjectPath or std::string for "mpris:trackid" and
// std::int64_t or std::uint64_t for "mpris:length".
using MprisMetadata = std::map<std::string, sdbus::Variant>;

inline constexpr const char* kSpotifyBusName = "org.mpris.MediaPlayer2.spotify";
inline constexpr const char* kMprisObjectPath = "/org/mpris/MediaPlayer2";
inline constexpr const char* kMprisRootInterface = "org.mpris.MediaPlayer2";
inline constexpr const char* kMprisPlayerInterface = "org.mpris.MediaPlayer2.Player";
inline constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

// Metadata shaped as the Spotify desktop client sends it for a track: trackid as an object path,
// length as an unsigned 64-bit integer, artists as a list.
MprisMetadata spotifyTrackMetadata(const std::string& trackId, const std::string& title,
                                   const std::vector<std::string>& artists,
                                   const std::string& album, std::uint64_t lengthUs);

// A stand-in for the Spotify desktop client on the session bus: serves the MPRIS root and player
// interfaces at /org/mpris/MediaPlayer2 on a connection and event-loop thread of its own.
// Properties are read through org.freedesktop.DBus.Properties (Get, GetAll); the player methods
// Next, Previous, PlayPause, Play and Pause act on the state below. Like the real client, it
// announces every change it makes: PropertiesChanged of the player interface with the new Metadata
// and PlaybackStatus, and Seeked when the position is set. All members may be called from any
// thread.
class FakeSpotifyPlayer {
  public:
    // Connects to the bus named by DBUS_SESSION_BUS_ADDRESS. The player starts without the
    // well-known name (as if Spotify were not running) and with empty metadata, status "Stopped",
    // position 0.
    //
    // `positionType` is the D-Bus type code Position is sent as: 'x' as MPRIS asks, or what other
    // players send instead: 'y', 'n', 'q', 'i', 'u', 't' (the microseconds cast to that integer
    // type), 'd' (as a double), 's' (as decimal text). Throws std::invalid_argument for others.
    explicit FakeSpotifyPlayer(char positionType = 'x');
    ~FakeSpotifyPlayer();

    FakeSpotifyPlayer(const FakeSpotifyPlayer&) = delete;
    FakeSpotifyPlayer& operator=(const FakeSpotifyPlayer&) = delete;

    // Takes org.mpris.MediaPlayer2.spotify; returns once the bus has granted it.
    void launch();
    // Gives the name up again, keeping the connection (Spotify quitting, seen from the bus).
    void quit();

    // The connection's unique name (":1.N"); it stays the same across quit() and launch().
    std::string uniqueName() const;

    void setMetadata(MprisMetadata metadata);
    void setPlaybackStatus(std::string status);  // "Playing", "Paused" or "Stopped"
    void setPositionUs(std::int64_t positionUs);
    // Sent with the type given at construction; the test keeps it within that type's range.
    // When on, Position grows with wall time while the status is "Playing".
    void setPositionAdvances(bool advances);
    // When off, changes are made without a word (on at first).
    void setAnnouncing(bool announcing);
    // When on, reading any player property answers org.freedesktop.DBus.Error.Failed.
    void setFailing(bool failing);
    // While on, the player answers nothing: a call that reads a player property waits, and with
    // it every call after it, until holding is turned off (a frozen client, without stopping the
    // process).
    void setHolding(bool holding);
    // Every call that reads Metadata (one per GetAll) is answered `delay` late: a slow but live
    // client. The player answers nothing else meanwhile.
    void setAnswerDelay(std::chrono::milliseconds delay);
    // How many calls wait in the player right now (0 or 1: the first one holds up the rest).
    int heldCalls() const;
    // Waits until a call is held; false when none arrives within `limit`.
    bool waitForHeldCall(std::chrono::milliseconds limit) const;

    // Tracks that Next and Previous step through (wrapping around); selecting one sets the
    // metadata and puts the position back to 0. An empty playlist makes Next and Previous no-ops.
    void setPlaylist(std::vector<MprisMetadata> playlist);
    void next();
    void previous();

    // How often Metadata has been read (by Get or GetAll) since construction.
    int metadataReads() const;
    // Called after every read of Metadata, on the player's event-loop thread; it must not call
    // back into the player.
    void setReadListener(std::function<void()> listener);

  private:
    void registerInterfaces();
    MprisMetadata readMetadata();
    std::string readPlaybackStatus() const;
    std::int64_t readPositionUs() const;
    std::int64_t positionUsLocked() const;
    void waitWhileHeld(std::unique_lock<std::mutex>& lock) const;
    void selectTrackLocked(std::size_t index);
    void setStatus(const std::string& status);
    void togglePlaying();
    // Called without the lock held: emitting reads the state under it.
    void announceChange();
    void announceSeek();

    using Clock = std::chrono::steady_clock;

    char positionType_;

    mutable std::mutex mutex_;
    mutable std::condition_variable holdChanged_;
    bool holding_ = false;
    mutable int heldCalls_ = 0;
    std::chrono::milliseconds answerDelay_{0};
    MprisMetadata metadata_;
    std::string status_ = "Stopped";
    std::int64_t positionUs_ = 0;
    Clock::time_point positionSetAt_ = Clock::now();
    bool positionAdvances_ = false;
    bool failing_ = false;
    bool announcing_ = true;
    std::vector<MprisMetadata> playlist_;
    std::size_t current_ = 0;
    int metadataReads_ = 0;
    std::function<void()> readListener_;

    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    std::thread eventLoop_;
};

// Takes the Spotify name with `metadata` playing: the state the whole-path tests start from.
void launchPlaying(FakeSpotifyPlayer& player, MprisMetadata metadata);

}  // namespace hummingtide::testing
