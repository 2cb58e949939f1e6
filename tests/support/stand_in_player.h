#pragma once

#include "playback/player_access.h"
#include "support/playback_values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace hummingtide::testing {

// A track as the platform query reports it; every field has a plain default.
struct StandInTrack {
    std::string id = "spotify:track:4uLU6hMCjMI75M1A2tKUQC";
    std::string name = "Song";
    std::string artists = "Artist";
    std::string album = "Album";
    double durationMs = 200'000.0;
    double positionSeconds = 12.5;
    bool playing = true;
};

// The reply the platform query delivers for a track without a cover.
PlayerReply trackReply(const StandInTrack& track);

// Stands in for the system's player access. Every reading gives the standing answer (at first: the
// player does not run), unless steps are queued: those answer the next readings in turn and may
// act first (move a clock, wait for a signal). Readings can be held back; a test announces a
// change on a thread of its choosing, as the system would deliver on the main thread or the
// playback queue. Copies share one player, which outlives the accesses made from it.
class StandInPlayer {
  public:
    using Step = std::function<PlayerAnswer()>;

    StandInPlayer();

    // An access to this player, for one playback service.
    std::unique_ptr<PlayerAccess> access() const;

    void answerWith(PlayerAnswer answer);
    void answerWith(PlayerReply reply) { answerWith(PlayerAnswer::of(std::move(reply))); }
    void play(const StandInTrack& track) { answerWith(PlayerAnswer::of(trackReply(track))); }
    // Running, with no current item.
    void stop() { answerWith(PlayerAnswer::of(PlayerReply{})); }
    // Every reading fails, for `why`.
    void fail(NoPlaybackReason why) { answerWith(PlayerAnswer::none(why)); }
    void answerInTurn(std::deque<Step> steps);

    // Readings started after hold() wait in the player until release().
    void hold();
    void release();

    // Calls the listener on this thread, when one listens.
    void announce() const;
    bool listening() const;

    int readings() const;
    // Times the helper said the user may have changed the permissions, and how many readings had
    // started at the last of them.
    int permissionRechecks() const;
    int readingsAtLastRecheck() const;
    int attachments() const;  // accesses attached to a loop
    int accessesDestroyed() const;
    std::thread::id lastDestroyedOn() const;
    // Waits until `count` readings have started; a failure that says how many had when that does
    // not happen in time.
    ::testing::AssertionResult waitForReadings(
        int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        if (readingsStartedWithin(count, limit)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << readings() << " of " << count << " readings started within " << limit.count()
               << " ms";
    }

  private:
    bool readingsStartedWithin(int count, std::chrono::milliseconds limit) const;

    struct Shared;
    class Access;

    std::shared_ptr<Shared> shared_;
};

}  // namespace hummingtide::testing
