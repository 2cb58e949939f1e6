#include "server_fixture.h"
#include "stderr_capture.h"
#include "support/descriptor_shortage.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace hummingtide::testing {
namespace {

using ListenerFailureTest = ServerTest;

TEST_F(ListenerFailureTest, FailureWritesOneLineInOnePieceAndStopsAccepting) {
    StderrCapture captured;
    const int listening = listeningDescriptor(port());
    ASSERT_GE(listening, 0);
    // Shutting a listening socket down makes the pending accept fail (EINVAL), a failure that
    // does not pass by waiting.
    ASSERT_EQ(::shutdown(listening, SHUT_RDWR), 0);

    const std::optional<std::string> line = captured.nextWrite(5s);
    ASSERT_TRUE(line.has_value()) << "no failure line";
    EXPECT_EQ(*line, "Hummingtide local server: Invalid argument\n");
    EXPECT_TRUE(captured.staysQuietFor(300ms)) << "more than one line";
}

// A loopback port that no socket holds right now.
std::uint16_t freePort() {
    asio::io_context context;
    asio::ip::tcp::acceptor probe(context, {asio::ip::address_v4::loopback(), 0});
    return probe.local_endpoint().port();
}

TEST(ListenerFailure, AFailedListenerGivesItsPortBackAndTellsItsOwnerOnce) {
    StderrCapture captured;
    StandInPlayer player;
    // A port asked for by number, as the helper's is: the system keeps it for the socket until
    // that is closed, listening or not.
    const std::uint16_t port = freePort();
    std::atomic<int> told{0};
    std::promise<void> firstTold;
    HelperCore core(player.access(), {.port = port});
    ASSERT_TRUE(core.serve([&] {
        if (told++ == 0) {
            firstTold.set_value();
        }
    }));
    // Nothing is exchanged first: the server closes an answered connection before its client
    // does, and the TIME_WAIT that leaves on the port would keep it taken, listener or not.

    const int listening = listeningDescriptor(port);
    ASSERT_GE(listening, 0);
    ASSERT_EQ(::shutdown(listening, SHUT_RDWR), 0);

    ASSERT_TRUE(captured.nextWrite(5s).has_value()) << "no failure line";
    ASSERT_EQ(firstTold.get_future().wait_for(5s), std::future_status::ready)
        << "the owner was not told";
    EXPECT_FALSE(bindWithoutReuse(port)) << "the failed listener still holds its port";
    EXPECT_TRUE(captured.staysQuietFor(300ms)) << "more than one line";
    EXPECT_EQ(told, 1);
}

std::chrono::microseconds processCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto toMicros = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return toMicros(usage.ru_utime) + toMicros(usage.ru_stime);
}

TEST_F(ListenerFailureTest, RunningOutOfDescriptorsNeitherStopsNorSpinsTheListener) {
    StderrCapture captured;
    // Made before the shortage: connecting needs no further descriptor, accepting does.
    LoopbackClient client;
    {
        DescriptorShortage shortage;
        client.connect(port());
        client.send("GET /health HTTP/1.1\r\n\r\n");

        const auto cpuBefore = processCpuTime();
        EXPECT_TRUE(client.staysQuietFor(400ms)) << "answered although no descriptor was free";
        // A listener that retried at once would keep a core busy all along.
        EXPECT_LT(processCpuTime() - cpuBefore, 200ms);
    }
    EXPECT_EQ(statusOf(client.readUntilClosed().value_or("")), 200);
    EXPECT_EQ(statusOf(exchange(port(), "GET /health HTTP/1.1\r\n\r\n")), 200);
    EXPECT_TRUE(captured.staysQuietFor(0ms)) << "a shortage of descriptors was logged";
}

}  // namespace
}  // namespace hummingtide::testing
