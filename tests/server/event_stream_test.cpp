// The event stream over a stand-in player: no bus, so it runs on every system the helper is built
// for. What the real players send is tested over D-Bus in event_stream_over_bus_test.cpp.

#include "server/event_stream.h"
#include "core/helper_core.h"
#include "event_stream_client.h"
#include "support/holds_within.h"
#include "support/stand_in_player.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;

nlohmann::json playbackOf(const StreamEvent& event) {
    return nlohmann::json::parse(event.data).at("playback");
}

class EventStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        player.play({.name = "First"});
        ASSERT_TRUE(core.serve());
    }
    void TearDown() override { player.release(); }

    std::uint16_t port() { return core.server()->port(); }

    StandInPlayer player;
    // Confirming readings come only when a test waits for them.
    HelperCore core{player.access(), {.port = 0, .watching = {.confirmingInterval = 1h}}};
};

TEST_F(EventStreamTest, AnnouncedChangesArriveAsEventsAndNothingElseDoes) {
    EventStreamClient stream(port());
    ASSERT_TRUE(stream.opening().has_value()) << stream.pending();
    std::optional<StreamEvent> event = stream.nextEvent();
    ASSERT_TRUE(event.has_value()) << stream.pending();
    EXPECT_EQ(event->id, 1U);
    EXPECT_EQ(playbackOf(*event).at("name"), "First");

    // The same reading again is nothing the page would show differently.
    player.announce();
    EXPECT_TRUE(stream.noEventFor(300ms));

    player.play({.name = "Second"});
    player.announce();
    event = stream.nextEvent();
    ASSERT_TRUE(event.has_value()) << stream.pending();
    EXPECT_EQ(event->id, 2U);
    EXPECT_EQ(playbackOf(*event).at("name"), "Second");

    player.stop();
    player.announce();
    event = stream.nextEvent();
    ASSERT_TRUE(event.has_value()) << stream.pending();
    EXPECT_TRUE(playbackOf(*event).is_null());
}

// The limit on what a stream may have unsent is for a client that stops reading: an event larger
// than it (a local file's tags can be anything) still reaches every client that reads.
TEST_F(EventStreamTest, AnEventOfAnySizeReachesEveryStreamThatReads) {
    const std::string longTitle(70'000, 'x');
    player.play({.name = longTitle});
    EventStreamClient first(port());
    EventStreamClient second(port());
    for (EventStreamClient* stream : {&first, &second}) {
        ASSERT_TRUE(stream->opening().has_value()) << stream->pending().size();
        const std::optional<StreamEvent> event = stream->nextEvent();
        ASSERT_TRUE(event.has_value()) << "the stream ended after its head";
        EXPECT_EQ(playbackOf(*event).at("name"), longTitle);
    }

    player.play({.name = longTitle + "y"});
    player.announce();
    for (EventStreamClient* stream : {&first, &second}) {
        const std::optional<StreamEvent> event = stream->nextEvent();
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(playbackOf(*event).at("name"), longTitle + "y");
    }
    EXPECT_EQ(core.watchers()->openStreams(), 2U);
}

// Why nothing plays is part of what the page shows: a new reason is a new event.
TEST_F(EventStreamTest, AChangeOfReasonIsAnEvent) {
    player.fail(NoPlaybackReason::notAllowed);
    EventStreamClient stream(port());
    ASSERT_TRUE(stream.opening().has_value());
    std::optional<StreamEvent> event = stream.nextEvent();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->data, R"({"playback":null,"reason":"notAllowed"})");

    player.announce();
    EXPECT_TRUE(stream.noEventFor(300ms)) << "the same reason again is no change";
    // The page tells the user the same for a refusal and a decision still to be made.
    player.fail(NoPlaybackReason::notDecided);
    player.announce();
    EXPECT_TRUE(stream.noEventFor(300ms)) << "the same reason for the page is no change";

    player.stop();
    player.announce();
    event = stream.nextEvent();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->data, R"({"playback":null,"reason":"nothingLoaded"})");
}

TEST_F(EventStreamTest, OneStreamTooManyIsRefusedAndQuitClosesEveryStream) {
    std::vector<std::unique_ptr<EventStreamClient>> streams;
    for (std::size_t i = 0; i < kMostOpenStreams; ++i) {
        streams.push_back(std::make_unique<EventStreamClient>(port()));
        ASSERT_TRUE(streams.back()->opening().has_value());
    }
    ASSERT_TRUE(
        holdsWithin([&] { return core.watchers()->openStreams() == kMostOpenStreams; }, 5s));
    LoopbackClient refused(port());
    refused.send(std::string(kEventStreamRequest));
    const std::string answer = refused.readUntilClosed().value_or("");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << answer;

    core.stopServing();
    for (const auto& stream : streams) {
        EXPECT_TRUE(stream->closedWithin(5s));
    }
    EXPECT_EQ(core.watchers()->openStreams(), 0U);
}

// A foreign page cannot take the product page's streams, nor make the helper read the player:
// what CORS alone let through, a stream request per slot from another origin, from a frame or from
// a no-cors fetch, is refused before it takes a slot.
TEST_F(EventStreamTest, ForeignPagesTakeNoStreamAndCostNoReading) {
    const int readingsBefore = player.readings();
    for (const std::string_view sender : {
             "Origin: https://evil.example\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: cors",
             "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: iframe",
             "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: empty",
         }) {
        for (const std::string_view path : {"/playback/events", "/playback"}) {
            for (std::size_t i = 0; i <= kMostOpenStreams; ++i) {
                const std::string answer = exchange(
                    port(), "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:8375\r\n" +
                                std::string(sender) + "\r\n\r\n");
                ASSERT_TRUE(answer.starts_with("HTTP/1.1 403 Forbidden\r\n")) << answer;
                ASSERT_EQ(bodyOf(answer), "{}");
            }
        }
    }
    EXPECT_EQ(core.watchers()->openStreams(), 0U);
    EXPECT_EQ(player.readings(), readingsBefore);

    EventStreamClient product(port(),
                              "GET /playback/events HTTP/1.1\r\nHost: 127.0.0.1:8375\r\n"
                              "Origin: https://hummingtide.app\r\nSec-Fetch-Site: cross-site\r\n"
                              "Sec-Fetch-Mode: cors\r\nAccept: text/event-stream\r\n\r\n");
    ASSERT_TRUE(product.opening().has_value());
    const std::optional<StreamEvent> first = product.nextEvent();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(playbackOf(*first).at("name"), "First");
}

// While nothing changes, each open stream hears a comment line at every keep-alive tick, which
// EventSource passes over; the events keep their ids and data, and a stream that closes stops the
// ticks for it.
TEST(EventStreamKeepAlive, QuietStreamsHearACommentLineAtEachTick) {
    StandInPlayer player;
    player.play({.name = "First"});
    HelperCore core{player.access(),
                    {.port = 0,
                     .streamKeepAlive = std::chrono::milliseconds(50),
                     .watching = {.confirmingInterval = 1h}}};
    ASSERT_TRUE(core.serve());
    EventStreamClient stream(core.server()->port());
    ASSERT_TRUE(stream.opening().has_value());
    ASSERT_TRUE(stream.nextEvent().has_value());

    EXPECT_TRUE(stream.noEventFor(400ms));
    const std::string& heard = stream.pending();
    EXPECT_GE(std::count(heard.begin(), heard.end(), '\n'), 3) << heard;
    EXPECT_EQ(heard.find_first_not_of(":\n"), std::string::npos)
        << "not only comment lines: " << heard;

    player.play({.name = "Second"});
    player.announce();
    const std::optional<StreamEvent> next = stream.nextEvent();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->id, 2U);
    EXPECT_EQ(playbackOf(*next).at("name"), "Second");
    player.release();
}

}  // namespace
}  // namespace hummingtide::testing
