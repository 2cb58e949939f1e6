// GET /playback/events end to end: a real socket, the platform's MPRIS query and announcements,
// and the stand-in player on a private bus, which counts every reading and announces its changes.

#include "contract_check.h"
#include "core/helper_core.h"
#include "event_stream_client.h"
#include "loopback_client.h"
#include "platform/system.h"
#include "playback/playback_watchers.h"
#include "server/event_stream.h"
#include "support/fake_spotify_player.h"
#include "support/holds_within.h"
#include "support/manual_loop_timer.h"
#include "support/private_session_bus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

// Longer than the server needs to hear, read and send, by far.
constexpr auto kSettles = 600ms;

MprisMetadata track(const std::string& id, const std::string& title) {
    return spotifyTrackMetadata(id, title, {"Band"}, "Album", 200'000'000);
}

// Each event's data is checked against the contract before it is read.
nlohmann::json playbackOf(const StreamEvent& event) {
    EXPECT_TRUE(conformsToContract("PlaybackAnswer", event.data));
    return nlohmann::json::parse(event.data).at("playback");
}

class EventStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        player.setPlaylist({track("1111111111111111111111", "First"),
                            track("2222222222222222222222", "Second"),
                            track("3333333333333333333333", "Third")});
        player.setPositionAdvances(true);
        player.setPlaybackStatus("Playing");
        player.launch();
    }

    void TearDown() override {
        // Once the last reading is over, nothing queued holds the service: it and its thread
        // end here, not on that thread after the test has gone.
        core.reset();
    }

    // Confirming readings come only when a test runs the timer out.
    void serve(std::chrono::milliseconds headDeadline = kHeadDeadline) {
        core.emplace(makeSystem()->playerAccess(),
                     CoreSettings{.port = 0,
                                  .headDeadline = headDeadline,
                                  .watching = {.confirmingTimer = confirming.timers()}});
        ASSERT_TRUE(core->serve());
        watchers = core->watchers();
    }

    // A stream whose opening and first event have come; the first event's playback.
    nlohmann::json openStream(EventStreamClient& stream) {
        EXPECT_TRUE(stream.opening().has_value());
        const std::optional<StreamEvent> first = stream.nextEvent();
        EXPECT_TRUE(first.has_value());
        return first ? playbackOf(*first) : nlohmann::json();
    }

    std::uint16_t port() { return core->server()->port(); }

    PrivateSessionBus bus;  // first: everything below connects to it
    FakeSpotifyPlayer player;
    ManualLoopTimer confirming;
    std::optional<HelperCore> core;
    std::shared_ptr<PlaybackWatchers> watchers;
};

TEST_F(EventStreamTest, OpensWithTheHeadAndAnEventFromAFreshReading) {
    serve();
    const int readsBefore = player.metadataReads();
    EventStreamClient stream(port());
    const std::optional<std::string> opening = stream.opening();
    ASSERT_TRUE(opening.has_value()) << stream.pending();
    EXPECT_EQ(*opening,
              "HTTP/1.1 200 OK\r\n"
              "Access-Control-Allow-Origin: https://hummingtide.app\r\n"
              "Access-Control-Allow-Headers: *\r\n"
              "Access-Control-Allow-Private-Network: true\r\n"
              "Cache-Control: no-store\r\n"
              "Content-Type: text/event-stream\r\n"
              "Connection: close\r\n"
              "\r\n"
              "retry: 2000\n\n");

    const std::optional<StreamEvent> first = stream.nextEvent();
    ASSERT_TRUE(first.has_value()) << stream.pending();
    EXPECT_EQ(first->id, 1U);
    EXPECT_GT(player.metadataReads(), readsBefore);
    const nlohmann::json playback = playbackOf(*first);
    EXPECT_EQ(playback.at("name"), "First");
    EXPECT_EQ(playback.at("isPlaying"), true);
    // The data is exactly what GET /playback answers, apart from the moment of reading.
    nlohmann::json answered =
        nlohmann::json::parse(bodyOf(exchange(port(), "GET /playback HTTP/1.1\r\n\r\n")));
    answered["playback"]["progressMs"] = playback.at("progressMs");
    answered["playback"]["receivedAt"] = playback.at("receivedAt");
    EXPECT_EQ(nlohmann::json::parse(first->data), answered);
}

// Each step is announced by the player, and is exactly one event on the stream, at once.
struct AnnouncedStep {
    const char* what;
    std::function<void(FakeSpotifyPlayer&)> act;
    std::function<bool(const nlohmann::json&)> shows;
};

TEST_F(EventStreamTest, EachAnnouncedChangeIsOneEvent) {
    serve();
    EventStreamClient stream(port());
    ASSERT_EQ(openStream(stream).at("name"), "First");

    const std::vector<AnnouncedStep> steps{
        {"another track", [](FakeSpotifyPlayer& p) { p.next(); },
         [](const nlohmann::json& s) { return s.at("name") == "Second"; }},
        {"pause", [](FakeSpotifyPlayer& p) { p.setPlaybackStatus("Paused"); },
         [](const nlohmann::json& s) { return s.at("isPlaying") == false; }},
        {"resume", [](FakeSpotifyPlayer& p) { p.setPlaybackStatus("Playing"); },
         [](const nlohmann::json& s) { return s.at("isPlaying") == true; }},
        {"the player quits", [](FakeSpotifyPlayer& p) { p.quit(); },
         [](const nlohmann::json& s) { return s.is_null(); }},
        {"the player comes back", [](FakeSpotifyPlayer& p) { p.launch(); },
         [](const nlohmann::json& s) { return !s.is_null() && s.at("name") == "Second"; }},
    };
    std::uint64_t lastId = 1;
    for (const AnnouncedStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(player);
        const std::optional<StreamEvent> event = stream.nextEvent(3s);
        ASSERT_TRUE(event.has_value()) << stream.pending();
        EXPECT_TRUE(step.shows(playbackOf(*event))) << event->data;
        EXPECT_EQ(event->id, lastId + 1);
        lastId = event->id;
        EXPECT_TRUE(stream.noEventFor(kSettles)) << stream.pending();
    }
}

TEST_F(EventStreamTest, NothingIsSentWhileNothingChanges) {
    serve();
    EventStreamClient stream(port());
    openStream(stream);
    const int readsWhenOpen = player.metadataReads();
    for (int confirmation = 1; confirmation <= 3; ++confirmation) {
        ASSERT_TRUE(confirming.runOut(core->playback().queue()));
        ASSERT_TRUE(
            holdsWithin([&] { return player.metadataReads() >= readsWhenOpen + confirmation; }));
    }
    // The confirming readings found nothing new: the event the next change brings is the second.
    player.next();
    const std::optional<StreamEvent> next = stream.nextEvent(3s);
    ASSERT_TRUE(next.has_value()) << stream.pending();
    EXPECT_EQ(next->id, 2U);
    EXPECT_EQ(playbackOf(*next).at("name"), "Second");
}

TEST_F(EventStreamTest, AnUnannouncedSeekComesWithTheConfirmingReading) {
    serve();
    EventStreamClient stream(port());
    openStream(stream);
    player.setAnnouncing(false);
    player.setPositionUs(150'000'000);
    ASSERT_TRUE(confirming.runOut(core->playback().queue()));
    const std::optional<StreamEvent> event = stream.nextEvent(3s);
    ASSERT_TRUE(event.has_value()) << stream.pending();
    EXPECT_GE(playbackOf(*event).at("progressMs"), 150'000);
    EXPECT_EQ(playbackOf(*event).at("name"), "First");
}

TEST_F(EventStreamTest, AnOpenStreamOutlivesTheHeadDeadline) {
    constexpr auto kDeadline = 200ms;
    serve(kDeadline);
    EventStreamClient stream(port());
    openStream(stream);
    // Accepted after the stream, a connection that sends nothing is closed at its deadline: by
    // then the stream's has passed too.
    LoopbackClient silent(port());
    ASSERT_EQ(silent.readUntilClosed(), std::optional<std::string>(""));
    player.next();
    const std::optional<StreamEvent> event = stream.nextEvent(3s);
    ASSERT_TRUE(event.has_value()) << stream.pending();
    EXPECT_EQ(playbackOf(*event).at("name"), "Second");
}

TEST_F(EventStreamTest, TheHostRuleHoldsForTheStream) {
    serve();
    const int readsBefore = player.metadataReads();
    const std::string answer =
        exchange(port(), "GET /playback/events HTTP/1.1\r\nHost: attacker.example\r\n\r\n");
    EXPECT_EQ(statusOf(answer), 403);
    EXPECT_EQ(bodyOf(answer), "{}");
    EXPECT_EQ(watchers->openStreams(), 0U);
    EXPECT_EQ(player.metadataReads(), readsBefore);
}

TEST_F(EventStreamTest, TheSeventeenthStreamIsRefusedAndTheOtherRoutesStillAnswer) {
    serve();
    std::vector<std::unique_ptr<EventStreamClient>> streams;
    for (std::size_t i = 0; i < kMostOpenStreams; ++i) {
        streams.push_back(std::make_unique<EventStreamClient>(port()));
        ASSERT_TRUE(streams.back()->opening().has_value()) << i;
    }
    const std::string refused = exchange(port(), kEventStreamRequest);
    EXPECT_EQ(statusOf(refused), 503);
    EXPECT_EQ(bodyOf(refused), "{}");
    EXPECT_NE(refused.find("\r\nAccess-Control-Allow-Origin: https://hummingtide.app\r\n"),
              std::string::npos);
    EXPECT_EQ(statusOf(exchange(port(), "GET /health HTTP/1.1\r\n\r\n")), 200);
    EXPECT_EQ(statusOf(exchange(port(), "GET /playback HTTP/1.1\r\n\r\n")), 200);

    // A stream that ends makes room for the next.
    streams.pop_back();
    ASSERT_TRUE(holdsWithin([&] { return watchers->openStreams() == kMostOpenStreams - 1; }, 5s));
    EventStreamClient another(port());
    EXPECT_TRUE(another.opening().has_value());
}

TEST_F(EventStreamTest, AClientThatClosesIsLetGoAtOnce) {
    serve();
    {
        EventStreamClient stream(port());
        openStream(stream);
        EXPECT_EQ(watchers->openStreams(), 1U);
    }
    ASSERT_TRUE(holdsWithin([&] { return watchers->openStreams() == 0; }, 1s));
    // With nobody watching, the confirming timer is called off, and nothing else reads.
    ASSERT_TRUE(holdsWithin([&] { return !confirming.waiting(); }));
    const int readsWhenGone = player.metadataReads();
    core->playback().queue().drain();
    EXPECT_FALSE(confirming.waiting());
    EXPECT_EQ(player.metadataReads(), readsWhenGone);
}

TEST_F(EventStreamTest, AClientThatDoesNotReadIsClosed) {
    // Long titles make long events, so that the client falls behind within a few changes.
    const std::string longTitle(8'000, 'x');
    player.setPlaylist({track("1111111111111111111111", "A" + longTitle),
                        track("2222222222222222222222", "B" + longTitle),
                        track("3333333333333333333333", "C" + longTitle)});
    serve();
    EventStreamClient stalled(port(), kEventStreamRequest, /*shrinkReceiveBuffer=*/true);
    ASSERT_TRUE(holdsWithin([&] { return watchers->openStreams() == 1; }, 5s));
    // Every change is one event the client leaves unread, until the server gives up on it.
    const bool closed = holdsWithin(
        [&] {
            const int reads = player.metadataReads();
            player.next();
            holdsWithin([&] { return player.metadataReads() > reads; }, 1s);
            return watchers->openStreams() == 0;
        },
        60s);
    ASSERT_TRUE(closed);
    EXPECT_EQ(statusOf(exchange(port(), "GET /health HTTP/1.1\r\n\r\n")), 200);
    EXPECT_TRUE(stalled.closedWithin(10s));
}

TEST_F(EventStreamTest, QuitClosesEveryStream) {
    serve();
    std::vector<std::unique_ptr<EventStreamClient>> streams;
    for (int i = 0; i < 3; ++i) {
        streams.push_back(std::make_unique<EventStreamClient>(port()));
        openStream(*streams.back());
    }
    core->server()->cancel();
    for (auto& stream : streams) {
        EXPECT_TRUE(stream->closedWithin(1s));
    }
    EXPECT_EQ(watchers->openStreams(), 0U);
}

}  // namespace
}  // namespace hummingtide::testing
