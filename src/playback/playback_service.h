#pragma once

#include "common/serial_queue.h"
#include "platform/player_query.h"
#include "playback/playback_snapshot.h"
#include "playback/wall_clock.h"

#include <functional>
#include <memory>
#include <optional>

namespace hummingtide {

inline constexpr const char* kPlaybackQueueLabel = "app.hummingtide.helper.playback";

// The only way to read the player. Readings and their completions run one at a time on the
// service's own serial queue, in the order they were asked for.
class PlaybackService : public std::enable_shared_from_this<PlaybackService> {
    // Only create() makes services: every one must be owned by a shared_ptr before its first
    // request, which holds it strongly.
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

  public:
    using Completion = std::function<void(std::optional<PlaybackSnapshot>)>;

    // `makeQuery` is the platform's query in the application and a stand-in in tests.
    static std::shared_ptr<PlaybackService> create(PlayerQueryFactory makeQuery,
                                                   WallClock clock = systemWallClock);

    PlaybackService(ConstructionKey, PlayerQueryFactory makeQuery, WallClock clock);
    PlaybackService(const PlaybackService&) = delete;
    PlaybackService& operator=(const PlaybackService&) = delete;

    // Returns at once; later calls `completion` exactly once, on the service's queue.
    void getPlayback(Completion completion);

    // For callers that must know whether they run on the playback queue.
    const SerialQueue& queue() const { return queue_; }

  private:
    std::optional<PlaybackSnapshot> readPlayback();

    SerialQueue queue_;
    PlayerQueryFactory makeQuery_;
    WallClock clock_;
    std::unique_ptr<PlayerQuery> script_;  // made by the first reading that succeeds in making it
};

}  // namespace hummingtide
