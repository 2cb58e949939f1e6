#pragma once

#include "playback/loop_timer.h"
#include "playback/playback_reading.h"
#include "playback/playback_service.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace hummingtide {

// Players do not announce everything (Spotify on Linux sends no Seeked), so while anyone watches
// a reading confirms what they last heard this long after the previous one.
inline constexpr std::chrono::milliseconds kConfirmingInterval{5'000};
// A player announces one change with several signals in quick succession (the track, then the
// status, then the position). The first announcement reads at once; those that follow within this
// span are answered together by one more reading at its end.
inline constexpr std::chrono::milliseconds kAnnouncementBurst{50};

// How often the watchers are read when the player says nothing, and how long one change's
// announcements are taken together.
struct WatchTiming {
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    std::chrono::milliseconds confirmingInterval = kConfirmingInterval;
    std::chrono::milliseconds announcementBurst = kAnnouncementBurst;
    // What tells announcements of one burst from those of the next.
    Clock clock = [] { return std::chrono::steady_clock::now(); };
    // What waits out each confirming interval, on the playback queue's loop.
    LoopTimer::Make confirmingTimer = LoopTimer::onLoop;
    // What waits out the rest of a burst of announcements, on the same loop.
    LoopTimer::Make burstTimer = LoopTimer::onLoop;
};

// Knows who watches the player and reads it for them: the window while it is on screen, and each
// open event stream. A new watcher gets a reading that starts after it came, asked for at once.
// From then on the watchers hear the player's announcements: whenever anyone watches, each turns
// into one reading, merged with any already waiting, and every watcher gets that reading's
// snapshot; a confirming reading follows each confirming interval after the last. Nobody
// watching, an announcement costs only its delivery and no timer is armed.
//
// Readings go through the playback service, so they are shared with the waiting /playback
// requests, and a burst of announcements costs at most two readings: one at its first
// announcement, one after the rest.
class PlaybackWatchers : public std::enable_shared_from_this<PlaybackWatchers> {
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

  public:
    // Called on the playback queue with the snapshot of each reading brought for the watchers.
    using Delivery = std::function<void(const PlaybackReading&)>;
    using StreamId = std::uint64_t;

    // Listens to the player's announcements through `playback` until stop().
    static std::shared_ptr<PlaybackWatchers> create(std::shared_ptr<PlaybackService> playback,
                                                    WatchTiming timing = {});

    PlaybackWatchers(ConstructionKey, std::shared_ptr<PlaybackService> playback,
                     WatchTiming timing);
    ~PlaybackWatchers();
    PlaybackWatchers(const PlaybackWatchers&) = delete;
    PlaybackWatchers& operator=(const PlaybackWatchers&) = delete;

    const std::shared_ptr<PlaybackService>& playback() const { return playback_; }

    // Any thread. The player announced a change: one reading when anyone watches.
    void announce();

    // Any thread. The window is on screen: as a stream below, until unwatchWindow(). Watching it
    // again while it is watched changes nothing.
    void watchWindow(Delivery delivery);
    void unwatchWindow();
    bool watchingWindow() const;

    // Any thread. An open stream: its first delivery is the snapshot of a reading that starts
    // after this call, asked for at once; then it gets every reading brought for the watchers,
    // at least one each confirming interval. After unwatchStream() a delivery already under way
    // may still arrive.
    StreamId watchStream(Delivery delivery);
    void unwatchStream(StreamId stream);
    std::size_t openStreams() const;

    // The application's end: announcements stop, nothing more is read or delivered, and the
    // confirming timer is called off.
    void stop();

  private:
    struct Watcher {
        std::shared_ptr<const Delivery> delivery;
        // Readings are numbered in the order they start; this watcher takes none below this one.
        PlaybackService::ReadingNumber firstReading = 0;
    };

    void listen();
    // Under `mutex_`.
    bool anyoneWatchingLocked() const { return window_ || !streams_.empty(); }
    // Under `mutex_`. Asks for a reading unless the last one asked for has not started yet.
    PlaybackService::ReadingNumber requestReadingLocked();
    Watcher newWatcherLocked(Delivery delivery);
    // Any thread: with nobody left to confirm for, the helper idles without a timer armed.
    void callOffConfirmingLater();
    // On the playback queue.
    void deliver(const PlaybackReading& reading);
    void confirmLater();
    void callOffConfirming();
    // On the playback queue: the reading for the announcements after a burst's first, `after`
    // from now.
    void readAfterBurst(std::chrono::steady_clock::duration after);

    const std::shared_ptr<PlaybackService> playback_;
    const WatchTiming timing_;

    // Guards what follows: watchers come and go on the main thread and the server queue,
    // readings are delivered on the playback queue.
    mutable std::mutex mutex_;
    std::optional<Watcher> window_;
    std::map<StreamId, Watcher> streams_;
    StreamId lastStream_ = 0;
    PlaybackService::ReadingNumber requested_ = 0;  // the reading last asked for
    // Until then, announcements wait for the reading at the end of the burst.
    std::chrono::steady_clock::time_point burstEnds_{};
    bool readingAfterBurst_ = false;  // that reading is on its way
    bool stopped_ = false;

    // Set and called off on the playback queue only.
    std::unique_ptr<LoopTimer> confirming_;
    std::unique_ptr<LoopTimer> afterBurst_;
};

}  // namespace hummingtide
