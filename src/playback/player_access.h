#pragma once

#include "playback/player_reply.h"

#include <functional>

namespace asio {
class io_context;
}  // namespace asio

namespace hummingtide {

// The one way to the player: its query and its announcements. One object owns both and whatever
// they share (on Linux one session-bus connection, which the query watches on the playback
// queue; on macOS what is known of the user's Automation answer). Each system implements it under
// platform/; the playback service owns it, and tests give the service a stand-in.
class PlayerAccess {
  public:
    using Listener = std::function<void()>;

    virtual ~PlayerAccess() = default;

    // The query. Playback queue only, one reading at a time. The reply, or why there is none:
    // the player does not run (or there is no bus to find it on: the next reading tries again),
    // the user does not let this application control it, it did not answer within the time
    // limit, or it answered something that is not a reply. Every system's reading ends within a
    // short time limit (MPRIS calls and the Apple events of one reading are given 2 s), so
    // quitting may wait for a reading in progress.
    virtual PlayerAnswer read() = 0;

    // Called once, on the playback queue, before the first reading: the queue's own event loop,
    // on which the access may watch the player between readings. What it runs there runs one at a
    // time with the readings. The access is destroyed on that thread, before the loop.
    virtual void attachToLoop(asio::io_context& /*loop*/) {}

    // The announcements: word from the player that its state changed (another track, play or
    // pause, a seek, the player starting or quitting); only the arrival counts, and a reading
    // stays the one source of what plays. Any thread. From now on `listener` is called for every
    // announcement, on the thread the system delivers on (the main thread on macOS, the playback
    // queue on Linux), in place of any listener before; an empty one listens no more. Once this
    // returns, the listener replaced is not called again. Where the player announces nothing,
    // this keeps nothing.
    virtual void listen(Listener listener) = 0;

    // Any thread: the user may have changed what this application may do with the player in the
    // system's settings (the window came on screen, the application became active). Where the
    // system keeps no such answer, nothing changes.
    virtual void userMayHaveChangedPermissions() {}
};

}  // namespace hummingtide
