#pragma once

#include "common/serial_queue.h"
#include "playback/playback_reading.h"
#include "playback/player_access.h"
#include "playback/wall_clock.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace hummingtide {

inline constexpr const char* kPlaybackQueueLabel = "app.hummingtide.helper.playback";
// While the player is known not to answer, readings say so at once, and one in this long asks the
// player again.
inline constexpr std::chrono::milliseconds kSilentPlayerRetry{5'000};

// The only way to read the player. Readings and their completions run one at a time on the
// service's own serial queue.
//
// Requests are merged: a request waits for the next reading that starts after it was made, and a
// reading that starts takes every request waiting at that moment. However many requests come while
// the player is slow, at most one reading waits behind the one that runs.
//
// A player (or a bus) that let a reading run out of its time limit is known not to answer until it
// is heard from again: readings meanwhile answer "not answering" at once instead of making every
// request wait out the limit once more, and one reading each retry interval asks it again; an
// announcement from the player lets the next reading ask at once.
class PlaybackService : public std::enable_shared_from_this<PlaybackService> {
    // Only create() makes services: every one must be owned by a shared_ptr before its first
    // request, which holds it strongly.
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

  public:
    using Completion = std::function<void(const PlaybackReading&)>;
    // Readings are numbered from 1 in the order they start.
    using ReadingNumber = std::uint64_t;

    // `player` is the system's access in the application and a stand-in in tests.
    static std::shared_ptr<PlaybackService> create(
        std::unique_ptr<PlayerAccess> player, WallClock clock = systemWallClock,
        std::chrono::milliseconds silentPlayerRetry = kSilentPlayerRetry);

    PlaybackService(ConstructionKey, std::unique_ptr<PlayerAccess> player, WallClock clock,
                    std::chrono::milliseconds silentPlayerRetry);
    ~PlaybackService();
    PlaybackService(const PlaybackService&) = delete;
    PlaybackService& operator=(const PlaybackService&) = delete;

    // Returns at once, from any thread; later calls `completion` exactly once, on the service's
    // queue, with the result of the next reading to start. Completions run in the order of their
    // requests. Returns the number of the reading that will answer.
    ReadingNumber getPlayback(Completion completion);

    // Any thread. How many readings have started so far; a request answered by reading N is still
    // waiting to start while this is below N.
    ReadingNumber readingsStarted() const;
    // Any thread. The player's announcements go to `listener` from now on (see PlayerAccess);
    // an empty one stops them.
    void listenToPlayer(PlayerAccess::Listener listener);
    // Any thread; see PlayerAccess.
    void userMayHaveChangedPermissions() { player_->userMayHaveChangedPermissions(); }

    // Any thread. Requests not yet taken by a reading.
    std::size_t waitingRequests() const;
    // Any thread. Readings submitted to the queue that have not started yet: never more than one.
    std::size_t queuedReadings() const;

    // For the application's end. Readings not yet started never start, and their completions and
    // those of later requests are dropped without being called; a reading that runs finishes and
    // answers. With `waitForRunningReading` this returns once that reading is over (a time-limited
    // query keeps the wait short); otherwise at once, leaving the reading to end on its own.
    void stop(bool waitForRunningReading);

    // For callers that must know whether they run on the playback queue.
    const SerialQueue& queue() const { return queue_; }
    // For what runs beside the readings on the same loop, one at a time with them.
    SerialQueue& queue() { return queue_; }

  private:
    void runReading();
    PlaybackReading readPlayback();

    // Guards the requests below: they come from any thread, readings take them on the queue.
    mutable std::mutex mutex_;
    std::vector<Completion> waiting_;  // in request order
    bool readingQueued_ = false;       // a reading is submitted and has not started yet
    ReadingNumber started_ = 0;
    bool stopped_ = false;

    SerialQueue queue_;
    WallClock clock_;
    const std::chrono::milliseconds silentPlayerRetry_;
    // Set by every announcement; a reading takes it.
    std::atomic<bool> heardFromPlayer_{false};
    // On the queue only: when the last reading that ran out of the time limit started; nothing
    // once the player has answered again.
    std::optional<std::chrono::steady_clock::time_point> silentSince_;
    // It may watch the player on the queue's loop, so it is destroyed on the queue's thread,
    // before the queue.
    std::unique_ptr<PlayerAccess> player_;
    bool playerAttached_ = false;  // on the queue only
};

}  // namespace hummingtide
