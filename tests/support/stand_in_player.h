#pragma once

#include "platform/player_query.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

// The seven items the platform query delivers for a track.
PlayerReply trackReply(const StandInTrack& track);

// Stands in for the platform's player query. Every reading gives the standing answer (at first
// none: the query failed), unless steps are queued: those answer the next readings in turn and may
// act first (move a clock, wait for a signal). Readings can be held back, and the factory can be
// made to fail. Copies share one player, which outlives the queries made from it.
class StandInPlayer {
  public:
    using Step = std::function<std::optional<PlayerReply>()>;

    StandInPlayer();

    PlayerQueryFactory factory() const;

    void answerWith(std::optional<PlayerReply> reply);
    void play(const StandInTrack& track) { answerWith(trackReply(track)); }
    void stop() { answerWith(PlayerReply{}); }  // running, with no current track
    void answerInTurn(std::deque<Step> steps);
    void failNextMakes(int count);

    // Readings started after hold() wait in the player until release().
    void hold();
    void release();

    int readings() const;
    int queriesMade() const;  // attempts, failed ones included
    int queriesDestroyed() const;
    std::thread::id lastDestroyedOn() const;
    // Waits until `count` readings have started; false when that does not happen in time.
    bool waitForReadings(int count,
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

  private:
    struct Shared;
    class Query;

    std::shared_ptr<Shared> shared_;
};

}  // namespace hummingtide::testing
