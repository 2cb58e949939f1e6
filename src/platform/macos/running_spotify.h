#pragma once

#include "platform/automation_permission.h"
#include "playback/listener_slot.h"
#include "playback/player_reply.h"

#include <memory>
#include <optional>

namespace hummingtide {

// The parts of the macOS player access (player_access.mm), each in a file of its own.

// The process identifier of the Spotify application that runs now, or nothing. Asks
// NSRunningApplication, which answers from any thread without sending Spotify anything.
std::optional<int> runningSpotifyProcess();

// The user's Automation answer for Spotify, asked only while Spotify runs and kept per process.
std::shared_ptr<AutomationPermission> makeSpotifyAutomationPermission();

// Reads the running Spotify through its scripting interface; tells the permission when a reading
// was refused. On the playback queue only.
class SpotifyPlayerQuery {
  public:
    virtual ~SpotifyPlayerQuery() = default;
    // The reply (the empty one when there is no current track), or why there is none.
    virtual PlayerAnswer execute() = 0;
};

std::unique_ptr<SpotifyPlayerQuery> makeSpotifyPlayerQuery(
    std::shared_ptr<AutomationPermission> permission);

// Spotify's PlaybackStateChanged notification, passed to `listeners` until the returned object
// is destroyed. Main thread: the notification is delivered on the run loop that registered.
class SpotifyAnnouncements {
  public:
    virtual ~SpotifyAnnouncements() = default;
};

std::unique_ptr<SpotifyAnnouncements> observeSpotifyAnnouncements(
    std::shared_ptr<ListenerSlot> listeners);

}  // namespace hummingtide
