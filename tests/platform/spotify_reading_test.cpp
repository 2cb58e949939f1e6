#include "platform/macos/spotify_reading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace hummingtide::testing {
namespace {

using Consent = AutomationConsent;

PlayerReply trackReply(const std::string& id) {
    PlayerReply reply;
    reply.trackId = id;
    reply.name = "Title of " + id;
    reply.artists = "Artist of " + id;
    return reply;
}

// One pass of the scripting interface in which the track is `first` when its id is asked first
// and `last` when it is asked again last.
TrackReading pass(const std::string& first, const std::string& last) {
    return {PlayerAnswer::of(trackReply(first)), last};
}

// A pass whose answer has no second identifier: no current track, or no reply at all.
TrackReading pass(PlayerAnswer answer) {
    return {std::move(answer), std::nullopt};
}

// Spotify as the reading sees it: which process runs, what each pass of events gives (in order),
// and what the user said about Automation. Counts the passes, which are the events.
// Spotify's passes as a test lays them out, each counted as it is read.
class PassesQuery final : public SpotifyPlayerQuery {
  public:
    explicit PassesQuery(std::function<TrackReading()> next) : next_(std::move(next)) {}
    TrackReading execute(int /*process*/, const ReadingBudget& /*budget*/) override {
        return next_();
    }

  private:
    std::function<TrackReading()> next_;
};

struct Fixture {
    std::optional<int> running = 101;
    std::deque<TrackReading> passes;
    int passesRead = 0;
    // What the system is asked, from the playback queue and from the prompt's own thread.
    struct Questions {
        std::mutex mutex;
        std::optional<Consent> quietAnswer = Consent::allowed;
        std::vector<bool> asked;  // askUser of each
    };
    std::shared_ptr<Questions> questions = std::make_shared<Questions>();
    std::shared_ptr<AutomationPermission> permission = std::make_shared<AutomationPermission>(
        AutomationPermission::System{.determine = [questions = questions](int, bool askUser) {
            std::lock_guard lock(questions->mutex);
            questions->asked.push_back(askUser);
            // The prompt, when it comes, is never answered here.
            return askUser ? std::optional<Consent>(Consent::undecided) : questions->quietAnswer;
        }});
    // The mark's clock moves only when the test moves it.
    std::shared_ptr<std::atomic<std::chrono::steady_clock::rep>> ticks =
        std::make_shared<std::atomic<std::chrono::steady_clock::rep>>(0);
    std::shared_ptr<StoppedPlayerMark> stopped =
        std::make_shared<StoppedPlayerMark>([ticks = ticks] {
            return StoppedPlayerMark::Clock::time_point(
                StoppedPlayerMark::Clock::duration(ticks->load()));
        });
    PassesQuery query{[this] {
        ++passesRead;
        TrackReading next = passes.front();
        passes.pop_front();
        return next;
    }};
    SpotifyReading reading{[this] { return running; }, query, permission, stopped};

    void announce(std::optional<std::string_view> state) {
        stopped->announced(state, [this] { return running; });
    }
    void advance(std::chrono::steady_clock::duration by) { *ticks += by.count(); }
};

TEST(SpotifyReading, OneReadingIsOneTrack) {
    struct Case {
        const char* name;
        std::vector<TrackReading> passes;
        PlayerAnswer answer;
        int passesRead;
    };
    const Case cases[] = {
        {"the same track throughout",
         {pass("spotify:track:a", "spotify:track:a")},
         PlayerAnswer::of(trackReply("spotify:track:a")),
         1},
        {"no current track",
         {pass(PlayerAnswer::of(PlayerReply{}))},
         PlayerAnswer::of(PlayerReply{}),
         1},
        // Changed during the first pass: the second pass is of one track.
        {"changed once",
         {pass("spotify:track:a", "spotify:track:b"), pass("spotify:track:b", "spotify:track:b")},
         PlayerAnswer::of(trackReply("spotify:track:b")),
         2},
        {"changed twice",
         {pass("spotify:track:a", "spotify:track:b"), pass("spotify:track:b", "spotify:track:c")},
         PlayerAnswer::none(NoPlaybackReason::unreadable),
         2},
        // A track that went away after its first events.
        {"gone during the pass",
         {pass(PlayerAnswer::of(trackReply("spotify:ad:x"))),
          pass(PlayerAnswer::of(PlayerReply{}))},
         PlayerAnswer::of(PlayerReply{}),
         2},
        {"out of time",
         {pass(PlayerAnswer::none(NoPlaybackReason::notAnswering))},
         PlayerAnswer::none(NoPlaybackReason::notAnswering),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture spotify;
        spotify.passes.assign(c.passes.begin(), c.passes.end());
        EXPECT_EQ(spotify.reading.read(), c.answer);
        EXPECT_EQ(spotify.passesRead, c.passesRead);
    }
}

TEST(SpotifyReading, NoEventGoesToASpotifyThatMayNotBeAsked) {
    struct Case {
        const char* name;
        std::optional<int> running;
        std::optional<Consent> quietAnswer;
        NoPlaybackReason reason;
    };
    const Case cases[] = {
        {"not running", std::nullopt, Consent::allowed, NoPlaybackReason::notRunning},
        {"refused", 101, Consent::refused, NoPlaybackReason::notAllowed},
        {"not decided", 101, Consent::undecided, NoPlaybackReason::notDecided},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture spotify;
        spotify.running = c.running;
        spotify.questions->quietAnswer = c.quietAnswer;
        EXPECT_EQ(spotify.reading.read(), PlayerAnswer::none(c.reason));
        EXPECT_EQ(spotify.passesRead, 0);
        // Nothing is asked about a player that does not run, and no prompt on this thread.
        std::lock_guard lock(spotify.questions->mutex);
        const std::vector<bool>& asked = spotify.questions->asked;
        EXPECT_EQ(asked.empty(), !c.running);
        EXPECT_TRUE(asked.empty() || !asked.front());
    }
}

TEST(SpotifyReading, ARefusedEventKeepsTheNextReadingsFromSendingAny) {
    Fixture spotify;
    spotify.passes = {pass(PlayerAnswer::none(NoPlaybackReason::notAllowed))};
    EXPECT_EQ(spotify.reading.read(), PlayerAnswer::none(NoPlaybackReason::notAllowed));
    EXPECT_EQ(spotify.reading.read(), PlayerAnswer::none(NoPlaybackReason::notAllowed));
    EXPECT_EQ(spotify.passesRead, 1);
    std::lock_guard lock(spotify.questions->mutex);
    EXPECT_EQ(spotify.questions->asked, std::vector<bool>{false});
}

// "Stopped" answers the reading it brings, and nothing more: an announcement that never follows
// (after sleep, or with playback moved to another device) must not hold the answer.
TEST(SpotifyReading, StoppedAnswersOnlyTheReadingItBrings) {
    Fixture spotify;
    spotify.announce("Stopped");
    EXPECT_EQ(spotify.reading.read(), PlayerAnswer::none(NoPlaybackReason::nothingLoaded));
    EXPECT_EQ(spotify.passesRead, 0);
    // Still running, and nothing announced since: asked as usual, by process.
    spotify.passes = {pass("spotify:track:a", "spotify:track:a")};
    EXPECT_EQ(spotify.reading.read(), PlayerAnswer::of(trackReply("spotify:track:a")));
    EXPECT_EQ(spotify.passesRead, 1);

    // Quitting: the announcement's reading asks nothing, later ones find no process.
    spotify.announce("Stopped");
    EXPECT_EQ(spotify.reading.read(), PlayerAnswer::none(NoPlaybackReason::nothingLoaded));
    spotify.running.reset();
    EXPECT_EQ(spotify.reading.read(), PlayerAnswer::none(NoPlaybackReason::notRunning));
    EXPECT_EQ(spotify.passesRead, 1);

    // A "Stopped" that no reading followed at once (nobody watched) holds no later answer.
    spotify.running = 202;
    spotify.announce("Stopped");
    spotify.advance(StoppedPlayerMark::kLasts);
    spotify.passes = {pass("spotify:track:b", "spotify:track:b")};
    EXPECT_EQ(spotify.reading.read(), PlayerAnswer::of(trackReply("spotify:track:b")));
    EXPECT_EQ(spotify.passesRead, 2);

    // Another announcement replaces it; another process's "Stopped" is not this one's.
    spotify.announce("Stopped");
    spotify.announce("Playing");
    spotify.passes = {pass("spotify:track:c", "spotify:track:c")};
    EXPECT_EQ(spotify.reading.read(), PlayerAnswer::of(trackReply("spotify:track:c")));
    spotify.announce("Stopped");
    spotify.running = 303;
    spotify.passes = {pass("spotify:track:d", "spotify:track:d")};
    EXPECT_EQ(spotify.reading.read(), PlayerAnswer::of(trackReply("spotify:track:d")));
    EXPECT_EQ(spotify.passesRead, 4);
}

// A Spotify starting or quitting may leave the system unable to say whether it may be asked: no
// event then, and the reading says why there is none.
TEST(SpotifyReading, NoEventWhileTheSystemCannotSayWhetherSpotifyMayBeAsked) {
    Fixture spotify;
    spotify.questions->quietAnswer = std::nullopt;
    EXPECT_EQ(spotify.reading.read(), PlayerAnswer::none(NoPlaybackReason::notAnswering));
    // Gone by the time the reading looks again.
    int looks = 0;
    PassesQuery emptyPasses([&spotify] {
        ++spotify.passesRead;
        return pass(PlayerAnswer::of(PlayerReply{}));
    });
    SpotifyReading quitting(
        [&looks]() -> std::optional<int> {
            return ++looks == 1 ? std::optional<int>(101) : std::nullopt;
        },
        emptyPasses, spotify.permission, spotify.stopped);
    EXPECT_EQ(quitting.read(), PlayerAnswer::none(NoPlaybackReason::notRunning));
    EXPECT_EQ(spotify.passesRead, 0);
}

}  // namespace
}  // namespace hummingtide::testing
