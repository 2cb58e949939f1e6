#pragma once

#include "platform/automation_permission.h"
#include "platform/spotify_reading.h"
#include "playback/listener_slot.h"
#include "playback/player_reply.h"

#include <memory>
#include <optional>

namespace hummingtide {

// The parts of the macOS player access (player_access.mm), each in a file of its own.

// The process identifier of the Spotify application that runs now, or nothing. Asks
// NSRunningApplication, which answers from any thread without sending Spotify anything.
std::optional<int> runningSpotifyProcess();

// The user's Automation answer for Spotify, from AEDeterminePermissionToAutomateTarget.
std::shared_ptr<AutomationPermission> makeSpotifyAutomationPermission();

// Reads the running Spotify through its scripting interface. On the playback queue only.
class SpotifyPlayerQuery {
  public:
    virtual ~SpotifyPlayerQuery() = default;
    // One pass over the current track of `process` (the empty reply when there is none), or why
    // there is none; each event is given what is left of `budget`.
    virtual TrackReading execute(int process, const ReadingBudget& budget) = 0;
};

std::unique_ptr<SpotifyPlayerQuery> makeSpotifyPlayerQuery();

// Spotify's PlaybackStateChanged notification: its player state goes to `stopped`, then
// `listeners` are called, until the returned object is destroyed. Main thread: the notification
// is delivered on the run loop that registered.
class SpotifyAnnouncements {
  public:
    virtual ~SpotifyAnnouncements() = default;
};

std::unique_ptr<SpotifyAnnouncements> observeSpotifyAnnouncements(
    std::shared_ptr<ListenerSlot> listeners, std::shared_ptr<StoppedPlayerMark> stopped);

}  // namespace hummingtide
