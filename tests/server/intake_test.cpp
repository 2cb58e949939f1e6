#include "server/request_intake.h"
#include "server_fixture.h"

#include <string>
#include <string_view>
#include <vector>

namespace hummingtide::testing {
namespace {

const std::string kHealthRequest = "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n";

// A head of exactly `size` bytes: the health request line, one padding header and, when asked,
// the end-of-head marker as its last four bytes.
std::string paddedHead(std::size_t size, bool withMarker) {
    std::string head = "GET /health HTTP/1.1\r\nX-Padding: ";
    const std::size_t ending = withMarker ? 4 : 0;
    head.append(size - head.size() - ending, 'a');
    if (withMarker) {
        head += "\r\n\r\n";
    }
    return head;
}

// The steps a connection takes when `reads` arrive one after the other.
std::vector<IntakeStep> stepsFor(const std::vector<std::string>& reads) {
    std::string gathered;
    std::vector<IntakeStep> steps;
    for (const std::string& read : reads) {
        gathered += read;
        steps.push_back(nextIntakeStep(gathered, read.size(), false));
    }
    return steps;
}

using Steps = std::vector<IntakeStep>;
constexpr IntakeStep kRead = IntakeStep::readMore;
constexpr IntakeStep kRespond = IntakeStep::respond;
constexpr IntakeStep kDrop = IntakeStep::drop;

TEST(IntakeStepTest, OneBytePerReadIsAnsweredAtTheLastMarkerByte) {
    std::vector<std::string> bytes;
    for (const char c : kHealthRequest) {
        bytes.emplace_back(1, c);
    }
    Steps expected(kHealthRequest.size() - 1, kRead);
    expected.push_back(kRespond);
    EXPECT_EQ(stepsFor(bytes), expected);
}

TEST(IntakeStepTest, MarkerSplitAcrossReadsIsFound) {
    const std::string line = "GET /health HTTP/1.1\r\nHost: localhost";
    for (const auto& [first, second] :
         {std::pair{"\r", "\n\r\n"}, std::pair{"\r\n", "\r\n"}, std::pair{"\r\n\r", "\n"}}) {
        EXPECT_EQ(stepsFor({line + first, second}), (Steps{kRead, kRespond})) << first;
    }
}

TEST(IntakeStepTest, TheLimitAppliesOnlyWithoutTheMarker) {
    const std::string belowLimit = paddedHead(kHeadLimitBytes - 1, false);
    // The head ends beyond the limit, but its marker was found: answered.
    EXPECT_EQ(stepsFor({belowLimit, "\r\n\r\n"}), (Steps{kRead, kRespond}));
    EXPECT_EQ(stepsFor({paddedHead(kHeadLimitBytes, false)}), Steps{kDrop});
    EXPECT_EQ(stepsFor({belowLimit, "a"}), (Steps{kRead, kDrop}));
    EXPECT_EQ(stepsFor({paddedHead(kHeadLimitBytes, true)}), Steps{kRespond});
}

TEST(IntakeStepTest, FullSizedReadWithMarkerIsAnswered) {
    for (bool markerAtEnd : {true, false}) {
        // The marker last, or early with padding after it up to a full read.
        std::string request = markerAtEnd ? paddedHead(kReadChunkBytes, true) : kHealthRequest;
        request.resize(kReadChunkBytes, 'b');
        EXPECT_EQ(stepsFor({request}), Steps{kRespond}) << markerAtEnd;
    }
}

TEST(IntakeStepTest, WhenInputEndsWhatWasGatheredIsAnswered) {
    const struct {
        const char* name;
        std::string gathered;
        IntakeStep step;
    } cases[] = {
        {"nothing", "", kRespond},
        {"one line", "GET /health HTTP/1.1\r\n", kRespond},
        {"just below the limit", paddedHead(kHeadLimitBytes - 1, false), kRespond},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextIntakeStep(c.gathered, 0, true), c.step) << c.name;
    }
    EXPECT_EQ(stepsFor({"GET /health HTTP/1.1\r\n"}), Steps{kRead}) << "before the input ended";
}

// What only sockets show: a full read, closing unanswered, the peer's half-close, and the bytes
// after the first head.
using IntakeTest = ServerTest;

TEST_F(IntakeTest, LimitWithoutMarkerClosesUnanswered) {
    LoopbackClient client(port());
    client.send(paddedHead(kHeadLimitBytes, false));
    const std::optional<std::string> answer = client.readUntilClosed();
    ASSERT_TRUE(answer.has_value()) << "the connection stayed open";
    EXPECT_EQ(*answer, "");
}

TEST_F(IntakeTest, FullSizedReadWithMarkerIsAnswered) {
    for (bool markerAtEnd : {true, false}) {
        std::string request = markerAtEnd ? paddedHead(kReadChunkBytes, true) : kHealthRequest;
        request.resize(kReadChunkBytes, 'b');
        LoopbackClient client(port());
        client.send(request);
        EXPECT_EQ(statusOf(client.readUntilClosed().value_or("")), 200) << markerAtEnd;
    }
}

TEST_F(IntakeTest, PeerThatFinishesAtOnceGetsNotFound) {
    LoopbackClient client(port());
    client.finishSending();
    const std::string response = client.readUntilClosed().value_or("");
    EXPECT_EQ(statusOf(response), 404);
    EXPECT_EQ(bodyOf(response), "{}");
}

TEST_F(IntakeTest, PeerThatFinishesAfterOneLineIsAnsweredByIt) {
    LoopbackClient client(port());
    client.send("GET /health HTTP/1.1\r\n");
    client.finishSending();
    EXPECT_EQ(statusOf(client.readUntilClosed().value_or("")), 200);
}

TEST_F(IntakeTest, SecondRequestOnOneConnectionIsNeverAnswered) {
    LoopbackClient client(port());
    client.send(kHealthRequest + "GET /playback HTTP/1.1\r\n\r\n");
    const std::string response = client.readUntilClosed().value_or("");
    EXPECT_EQ(statusOf(response), 200);
    EXPECT_EQ(response.find("HTTP/1.1", 1), std::string::npos) << response;
    EXPECT_EQ(player.readings(), 0);
}

}  // namespace
}  // namespace hummingtide::testing
