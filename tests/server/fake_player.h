#pragma once

#include "platform/player_query.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace hummingtide::testing {

// Stands in for the player query: answers every reading with one reply (by default none, which
// gives no snapshot), counts the readings, and can hold them until released.
class FakePlayer {
  public:
    FakePlayer();

    PlayerQueryFactory factory() const;

    void answerWith(std::optional<PlayerReply> reply);
    int readings() const;

    // Readings started after this wait in the player until release().
    void hold();
    void release();
    // Waits until `count` readings have started; false when that does not happen in time.
    bool waitForReadings(int count, std::chrono::milliseconds limit = std::chrono::seconds(5));

  private:
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::optional<PlayerReply> reply;
        int started = 0;
        bool holding = false;
    };
    class Query;

    std::shared_ptr<Shared> shared_;
};

// The seven items the platform query delivers for a track.
PlayerReply trackReply(const std::string& id, const std::string& name, const std::string& artists,
                       const std::string& album, double durationMs, double positionSeconds,
                       bool playing);

}  // namespace hummingtide::testing
