#include "server/request_intake.h"
#include "server_fixture.h"

#include <string>
#include <thread>

namespace hummingtide::testing {
namespace {

using IntakeTest = ServerTest;

// How long a connection must stay unanswered to count as still reading. Only ever makes a
// wrongly early answer go unnoticed, never a correct server fail.
constexpr auto kQuiet = 150ms;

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

TEST_F(IntakeTest, OneBytePerReadIsAnsweredAtTheLastMarkerByte) {
    LoopbackClient client(port());
    for (std::size_t i = 0; i + 1 < kHealthRequest.size(); ++i) {
        client.send(kHealthRequest.substr(i, 1));
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(client.staysQuietFor(kQuiet));
    client.send(kHealthRequest.substr(kHealthRequest.size() - 1));
    EXPECT_EQ(statusOf(client.readUntilClosed().value_or("")), 200);
}

TEST_F(IntakeTest, MarkerSplitAcrossReadsIsFound) {
    const std::string line = "GET /health HTTP/1.1\r\nHost: localhost";
    for (const auto& [first, second] :
         {std::pair{"\r", "\n\r\n"}, std::pair{"\r\n", "\r\n"}, std::pair{"\r\n\r", "\n"}}) {
        LoopbackClient client(port());
        client.send(line + first);
        EXPECT_TRUE(client.staysQuietFor(kQuiet)) << "answered before the marker was complete";
        client.send(second);
        EXPECT_EQ(statusOf(client.readUntilClosed().value_or("")), 200);
    }
}

TEST_F(IntakeTest, JustBelowTheLimitWithoutMarkerKeepsReading) {
    LoopbackClient client(port());
    client.send(paddedHead(kHeadLimitBytes - 1, false));
    EXPECT_TRUE(client.staysQuietFor(kQuiet));
    // The head now ends beyond the limit, but its marker was found: answered.
    client.send("\r\n\r\n");
    EXPECT_EQ(statusOf(client.readUntilClosed().value_or("")), 200);
}

TEST_F(IntakeTest, LimitWithoutMarkerClosesUnanswered) {
    LoopbackClient client(port());
    client.send(paddedHead(kHeadLimitBytes, false));
    const std::optional<std::string> answer = client.readUntilClosed();
    ASSERT_TRUE(answer.has_value()) << "the connection stayed open";
    EXPECT_EQ(*answer, "");
}

TEST_F(IntakeTest, FullSizedReadWithMarkerIsAnswered) {
    for (bool markerAtEnd : {true, false}) {
        // The marker last, or early with padding after it up to a full read.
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
    EXPECT_TRUE(client.staysQuietFor(kQuiet));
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
