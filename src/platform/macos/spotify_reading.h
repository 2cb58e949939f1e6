#pragma once

#include "platform/macos/automation_permission.h"
#include "platform/macos/spotify_scripting.h"
#include "playback/player_reply.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace hummingtide {

// What the macOS player access decides before, between and after its Apple events, kept free of
// Apple's APIs so that it is tested on every platform; the events themselves are the system's.

// Spotify said "Stopped" (as it quits or stops): the reading that announcement brings answers
// without asking it anything, so that a Spotify on its way out is neither woken nor, through an
// event, started again. That one reading only, and only while it is the announcement's (the
// watchers ask at once when they hear it): an announcement that never follows (after sleep, or
// with playback moved to another device) must not keep later readings from asking.
class StoppedPlayerMark {
  public:
    using Clock = std::chrono::steady_clock;
    // Far longer than an announcement takes to become a reading.
    static constexpr std::chrono::seconds kLasts{1};

    explicit StoppedPlayerMark(std::function<Clock::time_point()> now = Clock::now)
        : now_(std::move(now)) {}

    // Main thread, for every announcement; `runningPlayer` is asked only for a "Stopped" one.
    void announced(std::optional<std::string_view> playerState,
                   const std::function<std::optional<int>()>& runningPlayer);
    // Playback queue: whether `process` has just said "Stopped"; the first reading after the
    // announcement takes the mark.
    bool take(int process);

  private:
    struct Mark {
        int process;
        Clock::time_point at;
    };

    const std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::optional<Mark> mark_;
};

// One pass over the current track: its identifier asked first and again last, so that a track
// change between the events shows.
struct TrackReading {
    PlayerAnswer answer;
    std::optional<std::string> trackIdAfter;  // nothing when there is no current track
};

// Reads the running Spotify through its scripting interface (spotify_player_query.h makes the
// system's). On the playback queue only.
class SpotifyPlayerQuery {
  public:
    virtual ~SpotifyPlayerQuery() = default;
    // One pass over the current track of `process` (the empty reply when there is none), or why
    // there is none; each event is given what is left of `budget`.
    virtual TrackReading execute(int process, const ReadingBudget& budget) = 0;
};

class SpotifyReading {
  public:
    // The running Spotify's process identifier, or nothing: a function, so that tests can say
    // what runs without an AppKit to ask.
    using RunningPlayer = std::function<std::optional<int>()>;

    // `query` outlives the reading.
    SpotifyReading(RunningPlayer runningPlayer, SpotifyPlayerQuery& query,
                   std::shared_ptr<AutomationPermission> permission,
                   std::shared_ptr<StoppedPlayerMark> stopped);

    // Playback queue. Sends no event to a Spotify that does not run, that has just said
    // "Stopped", that the user has not allowed (yet), or about which the system cannot say yet;
    // reads a second time, within the same budget, when the track changed during the first pass,
    // and gives no snapshot when it changed again.
    PlayerAnswer read();

  private:
    RunningPlayer runningPlayer_;
    SpotifyPlayerQuery& query_;
    std::shared_ptr<AutomationPermission> permission_;
    std::shared_ptr<StoppedPlayerMark> stopped_;
};

}  // namespace hummingtide
