#pragma once

#include "platform/player_query.h"

#include <functional>
#include <memory>

namespace hummingtide {

// Word from the player that its state changed: another track, play or pause, a seek, the player
// starting or quitting. Only the arrival counts. An announcement carries nothing into a snapshot;
// a reading stays the one source of what plays.
class PlayerAnnouncements {
  public:
    using Listener = std::function<void()>;

    virtual ~PlayerAnnouncements() = default;

    // Calls `listener` for every announcement from now on, on the thread the source delivers on
    // (the main thread on macOS, the playback queue on Linux), until this object is destroyed:
    // once the destructor has returned, the listener is not called again. Called at most once.
    virtual void listen(Listener listener) = 0;
};

// The player's query and its announcements, made together because on Linux they share one
// session-bus connection, which the query watches on the playback queue, and on macOS the query
// and the permission check share what they know of the user's Automation answer.
struct PlayerAccess {
    PlayerQueryFactory makeQuery;
    std::unique_ptr<PlayerAnnouncements>
        announcements;  // nothing where the player announces nothing
    // After an empty reading: whether the user refused this application control of the player,
    // which makes every reading come back empty. Asked on the playback queue; it may wait on the
    // player. Nothing where no such permission exists.
    std::function<bool()> playerRefused;
};

PlayerAccess makePlatformPlayerAccess();

}  // namespace hummingtide
