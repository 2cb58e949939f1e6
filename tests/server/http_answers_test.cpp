#include "common/platform_name.h"
#include "server_fixture.h"

#include "contract_check.h"
#include "server/http_exchange.h"
#include "support/holds_within.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hummingtide::testing {
namespace {

// The fixed header block, written out independently of the server's own framing.
std::string expectedAnswer(const std::string& statusLine, const std::string& body) {
    return statusLine +
           "\r\n"
           "Access-Control-Allow-Origin: https://hummingtide.app\r\n"
           "Access-Control-Allow-Headers: *\r\n"
           "Access-Control-Allow-Private-Network: true\r\n"
           "Cache-Control: no-store\r\n"
           "Content-Type: application/json\r\n"
           "Content-Length: " +
           std::to_string(body.size()) +
           "\r\n"
           "Connection: close\r\n"
           "\r\n" +
           body;
}

std::size_t contentLengthOf(const std::string& response) {
    const std::string field = "\r\nContent-Length: ";
    const auto start = response.find(field);
    return start == std::string::npos ? 0 : std::stoul(response.substr(start + field.size()));
}

struct ExactAnswerCase {
    const char* name;
    std::string request;
    std::string answer;
    std::size_t size;
    const char* schema;  // the body's, in docs/api/openapi.yaml
};

void PrintTo(const ExactAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class ExactAnswerTest : public ServerTest, public ::testing::WithParamInterface<ExactAnswerCase> {};

TEST_P(ExactAnswerTest, BytesAndLength) {
    const ExactAnswerCase& c = GetParam();
    const std::string response = exchange(port(), c.request);
    EXPECT_EQ(response, c.answer);
    EXPECT_EQ(response.size(), c.size);
    EXPECT_TRUE(conformsToContract(c.schema, bodyOf(response)));
}

const std::string kHealthBody =
    R"({"status":"ok","version":1,"platform":")" + std::string(kPlatformName) + R"("})";

INSTANTIATE_TEST_SUITE_P(
    Answers, ExactAnswerTest,
    ::testing::Values(
        ExactAnswerCase{"Options", "OPTIONS /playback HTTP/1.1\r\nHost: 127.0.0.1:8375\r\n\r\n",
                        "HTTP/1.1 204 No Content\r\n"
                        "Access-Control-Allow-Origin: https://hummingtide.app\r\n"
                        "Access-Control-Allow-Headers: *\r\n"
                        "Access-Control-Allow-Private-Network: true\r\n"
                        "Cache-Control: no-store\r\n"
                        "Content-Type: application/json\r\n"
                        "Content-Length: 2\r\n"
                        "Connection: close\r\n"
                        "\r\n"
                        "{}",
                        255, "Empty"},
        ExactAnswerCase{"NotFound", "GET /missing HTTP/1.1\r\n\r\n",
                        expectedAnswer("HTTP/1.1 404 Not Found", "{}"), 254, "Empty"},
        ExactAnswerCase{"Forbidden", "GET /health HTTP/1.1\r\nHost: example.com\r\n\r\n",
                        expectedAnswer("HTTP/1.1 403 Forbidden", "{}"), 254, "Empty"},
        ExactAnswerCase{"Health", "GET /health HTTP/1.1\r\nHost: localhost:8375\r\n\r\n",
                        expectedAnswer("HTTP/1.1 200 OK", kHealthBody), 292, "Health"},
        ExactAnswerCase{
            "PlaybackWithoutSnapshot", "GET /playback HTTP/1.1\r\n\r\n",
            expectedAnswer("HTTP/1.1 200 OK", R"({"playback":null,"reason":"notRunning"})"), 285,
            "PlaybackAnswer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, HealthBodyIs46BytesAndPlaybackNullWithItsReasonIs39) {
    EXPECT_EQ(kHealthBody.size(), 46u);
    EXPECT_EQ(bodyOf(exchange(port(), "GET /playback HTTP/1.1\r\n\r\n")).size(), 39u);
}

TEST_F(ServerTest, NonAsciiSnapshotIsCountedInUtf8Bytes) {
    player.answerWith(trackReply({.id = "spotify:track:1",
                                  .name = "Jóga — 東京",
                                  .artists = "Björk",
                                  .album = "Homogénic",
                                  .durationMs = 305000.0,
                                  .positionSeconds = 12.5,
                                  .playing = true}));
    const std::string response = exchange(port(), "GET /playback HTTP/1.1\r\n\r\n");
    ASSERT_EQ(statusOf(response), 200);
    const std::string body(bodyOf(response));
    EXPECT_EQ(contentLengthOf(response), body.size());
    EXPECT_TRUE(conformsToContract("PlaybackAnswer", body));

    const auto parsed = nlohmann::json::parse(body);
    const auto& playback = parsed.at("playback");
    EXPECT_EQ(playback.at("name"), "Jóga — 東京");
    EXPECT_EQ(playback.at("artists"), "Björk");
    EXPECT_EQ(playback.at("album"), "Homogénic");
    EXPECT_EQ(playback.at("durationMs"), 305000);
    EXPECT_EQ(playback.at("progressMs"), 12500);
    EXPECT_EQ(playback.at("isPlaying"), true);
    EXPECT_TRUE(playback.at("explicit").is_null());
    // Written without \u escapes, so the byte count exceeds the character count.
    EXPECT_NE(body.find("Jóga — 東京"), std::string::npos);
}

// Texts that are not UTF-8 still say what plays: each bad sequence becomes U+FFFD, the rest of the
// text and every other member stay, and the answer is a snapshot as the contract has it.
TEST_F(ServerTest, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
    player.answerWith(trackReply({.id = "spotify:track:1",
                                  .name = "bad \xff\xfe name",
                                  // A lone surrogate, as ScriptingBridge may hand one over, and a
                                  // sequence cut short at the end.
                                  .artists = "Bj\xed\xa0\x80rk",
                                  .album = "Homog\xc3",
                                  .durationMs = 1000.0,
                                  .positionSeconds = 0.0,
                                  .playing = false}));
    const std::string response = exchange(port(), "GET /playback HTTP/1.1\r\n\r\n");
    ASSERT_EQ(statusOf(response), 200);
    const nlohmann::json playback = nlohmann::json::parse(bodyOf(response)).at("playback");
    EXPECT_EQ(playback.at("name"), "bad \uFFFD\uFFFD name");
    EXPECT_EQ(playback.at("artists"), "Bj\uFFFD\uFFFD\uFFFDrk");
    EXPECT_EQ(playback.at("album"), "Homog\uFFFD");
    EXPECT_EQ(playback.at("id"), "spotify:track:1");
    EXPECT_EQ(playback.at("durationMs"), 1000);
    EXPECT_TRUE(conformsToContract("PlaybackAnswer", bodyOf(response)));
}

TEST_F(ServerTest, EveryPlaybackRequestTakesItsOwnReading) {
    player.answerWith(trackReply({.id = "",
                                  .name = "Song",
                                  .artists = "Artist",
                                  .album = "Album",
                                  .durationMs = 1000.0,
                                  .positionSeconds = 0.5,
                                  .playing = false}));
    const std::string first = exchange(port(), "GET /playback HTTP/1.1\r\n\r\n");
    const std::string second = exchange(port(), "GET /playback HTTP/1.1\r\n\r\n");
    EXPECT_EQ(player.readings(), 2);
    EXPECT_EQ(nlohmann::json::parse(bodyOf(second)).at("playback").at("id"),
              "local:Artist:Album:Song");
    EXPECT_EQ(statusOf(first), 200);
}

TEST_F(ServerTest, PlaybackRequestsWaitingTogetherShareOneReadingAndItsBytes) {
    player.answerWith(trackReply({.id = "", .durationMs = 1000.0, .positionSeconds = 0.5}));
    player.hold();
    LoopbackClient running(port());
    running.send("GET /playback HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(player.waitForReadings(1));
    std::vector<std::unique_ptr<LoopbackClient>> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(std::make_unique<LoopbackClient>(port()));
        waiting.back()->send("GET /playback HTTP/1.1\r\n\r\n");
    }
    ASSERT_TRUE(
        holdsWithin([&] { return playback->waitingRequests() == waiting.size(); }, 5s, 1ms));
    player.release();

    EXPECT_EQ(statusOf(running.readUntilClosed().value_or("")), 200);
    const std::string answer = waiting.front()->readUntilClosed().value_or("");
    EXPECT_EQ(statusOf(answer), 200);
    for (std::size_t i = 1; i < waiting.size(); ++i) {
        EXPECT_EQ(waiting[i]->readUntilClosed().value_or(""), answer);
    }
    EXPECT_EQ(player.readings(), 2);
}

TEST(PlaybackAnswersTest, EqualSnapshotsShareOneFramingAndAnotherSnapshotIsFramedAfresh) {
    PlaybackAnswers answers;
    const PlaybackSnapshot snapshot{.id = "spotify:track:1",
                                    .name = "Song",
                                    .artists = "Artist",
                                    .album = "Album",
                                    .durationMs = 1000,
                                    .progressMs = 500,
                                    .receivedAt = 1765000000000,
                                    .isPlaying = true,
                                    .artUrl = std::nullopt};
    const SharedResponse first = answers.answerFor(PlaybackReading::of(snapshot));
    EXPECT_EQ(answers.answerFor(PlaybackReading::of(snapshot)), first);
    EXPECT_EQ(*first, frameResponse(HttpStatus::ok, playbackObject(PlaybackReading::of(snapshot))));

    PlaybackSnapshot later = snapshot;
    later.receivedAt += 1;
    const SharedResponse second = answers.answerFor(PlaybackReading::of(later));
    EXPECT_NE(second, first);
    EXPECT_EQ(*second, frameResponse(HttpStatus::ok, playbackObject(PlaybackReading::of(later))));

    const PlaybackReading nothing = PlaybackReading::none(NoPlaybackReason::nothingLoaded);
    const SharedResponse none = answers.answerFor(nothing);
    EXPECT_EQ(bodyOf(*none), R"({"playback":null,"reason":"nothingLoaded"})");
    EXPECT_EQ(answers.answerFor(nothing), none);
    // Another reason is another answer.
    const SharedResponse gone =
        answers.answerFor(PlaybackReading::none(NoPlaybackReason::notRunning));
    EXPECT_EQ(bodyOf(*gone), R"({"playback":null,"reason":"notRunning"})");
}

}  // namespace
}  // namespace hummingtide::testing
