#include "server_fixture.h"

#include <string>

namespace hummingtide::testing {
namespace {

const std::string kHealth = R"({"status":"ok","version":1,"platform":")";

struct RouteCase {
    const char* name;
    std::string request;
    int status;
    std::string bodyStart;  // the body begins with this
};

void PrintTo(const RouteCase& c, std::ostream* out) {
    *out << c.name;
}

class RoutingTest : public ServerTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RoutingTest, AnswersByRequestLineAndHost) {
    const RouteCase& c = GetParam();
    const std::string response = exchange(port(), c.request);
    EXPECT_EQ(statusOf(response), c.status) << response;
    EXPECT_EQ(bodyOf(response).substr(0, c.bodyStart.size()), c.bodyStart) << response;
    EXPECT_EQ(response.rfind("HTTP/1.1 ", 0), 0u) << response;
}

INSTANTIATE_TEST_SUITE_P(
    RequestLine, RoutingTest,
    ::testing::Values(
        RouteCase{"Health", "GET /health HTTP/1.1\r\n\r\n", 200, kHealth},
        RouteCase{"HealthWithoutVersion", "GET /health\r\n\r\n", 200, kHealth},
        RouteCase{"HealthOldVersionStillAnswersHttp11", "GET /health HTTP/1.0\r\n\r\n", 200,
                  kHealth},
        RouteCase{"RunsOfSpaces", "   GET    /health     HTTP/1.1  \r\n\r\n", 200, kHealth},
        RouteCase{"TabIsNoSeparator", "GET\t/health HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"QueryString", "GET /health?x=1 HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"TrailingSlash", "GET /health/ HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"LowerCaseMethod", "get /health HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"CapitalisedPath", "GET /Health HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"PercentEscape", "GET /%68ealth HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"HeadHealth", "HEAD /health HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"PostHealth", "POST /health HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"HeadPlayback", "HEAD /playback HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"PostPlayback", "POST /playback HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"Playback", "GET /playback HTTP/1.1\r\n\r\n", 200, R"({"playback":null})"},
        RouteCase{"PlaybackTrailingSlash", "GET /playback/ HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"OptionsAlone", "OPTIONS", 204, "{}"},
        RouteCase{"OptionsAnyPath", "OPTIONS /whatever HTTP/1.1\r\n\r\n", 204, "{}"},
        RouteCase{"EmptyRequest", "", 404, "{}"}, RouteCase{"OnlyBlankLine", "\r\n\r\n", 404, "{}"},
        RouteCase{"MethodOnly", "GET\r\n\r\n", 404, "{}"},
        RouteCase{"BareLineFeedsWithoutVersion", "GET /health\nHost: localhost\n\n", 404, "{}"},
        RouteCase{"BareLineFeedsAfterVersion", "GET /health HTTP/1.1\nHost: localhost\n\n", 200,
                  kHealth},
        RouteCase{"BytesAfterHeadIgnored", "GET /health HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\n\r\n",
                  200, kHealth},
        RouteCase{"SecondRequestDoesNotCount",
                  "GET /x HTTP/1.1\r\n\r\nGET /health HTTP/1.1\r\n\r\n", 404, "{}"},
        RouteCase{"IllFormedUtf8InHeader", "GET /health HTTP/1.1\r\nX-A: \xff\xfe\xc3\r\n\r\n", 200,
                  kHealth},
        RouteCase{"IllFormedUtf8InMethod", "\xc3GET /health HTTP/1.1\r\n\r\n", 404, "{}"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Host, RoutingTest,
    ::testing::Values(
        RouteCase{"LoopbackAddress", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200,
                  kHealth},
        RouteCase{"LoopbackAddressWithPort", "GET /health HTTP/1.1\r\nHost: 127.0.0.1:8375\r\n\r\n",
                  200, kHealth},
        RouteCase{"Localhost", "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n", 200, kHealth},
        RouteCase{"LocalhostWithPort", "GET /health HTTP/1.1\r\nHost: localhost:8375\r\n\r\n", 200,
                  kHealth},
        RouteCase{"CaseOfNameAndValue", "GET /health HTTP/1.1\r\nhOST: LocalHost:8375\r\n\r\n", 200,
                  kHealth},
        RouteCase{"ValueTrimmed", "GET /health HTTP/1.1\r\nHost:\t 127.0.0.1 \t\r\n\r\n", 200,
                  kHealth},
        RouteCase{"AmongOtherHeaders",
                  "GET /health HTTP/1.1\r\nAccept: */*\r\nHost: localhost\r\nX-Y: z\r\n\r\n", 200,
                  kHealth},
        RouteCase{"ForeignName", "GET /health HTTP/1.1\r\nHost: example.com\r\n\r\n", 403, "{}"},
        RouteCase{"RebindingName", "GET /health HTTP/1.1\r\nHost: 127.0.0.1.nip.io:8375\r\n\r\n",
                  403, "{}"},
        RouteCase{"LocalhostSuffix", "GET /health HTTP/1.1\r\nHost: localhost.example.com\r\n\r\n",
                  403, "{}"},
        RouteCase{"OtherPort", "GET /health HTTP/1.1\r\nHost: 127.0.0.1:8376\r\n\r\n", 403, "{}"},
        RouteCase{"EmptyPort", "GET /health HTTP/1.1\r\nHost: localhost:\r\n\r\n", 403, "{}"},
        RouteCase{"EmptyValue", "GET /health HTTP/1.1\r\nHost:\r\n\r\n", 403, "{}"},
        RouteCase{"Ipv6Loopback", "GET /health HTTP/1.1\r\nHost: [::1]:8375\r\n\r\n", 403, "{}"},
        RouteCase{"PrivateAddress", "GET /health HTTP/1.1\r\nHost: 192.168.1.5:8375\r\n\r\n", 403,
                  "{}"},
        RouteCase{"OneForeignAmongTwo",
                  "GET /health HTTP/1.1\r\nHost: localhost\r\nHost: example.com\r\n\r\n", 403,
                  "{}"},
        RouteCase{"ForeignOptions", "OPTIONS /playback HTTP/1.1\r\nHost: example.com\r\n\r\n", 403,
                  "{}"},
        RouteCase{"ForeignPlayback", "GET /playback HTTP/1.1\r\nHost: example.com\r\n\r\n", 403,
                  "{}"},
        RouteCase{"ForeignUnknownRoute", "GET /nope HTTP/1.1\r\nHost: example.com\r\n\r\n", 403,
                  "{}"},
        RouteCase{"ForeignWithoutBlankLine", "GET /health HTTP/1.1\r\nHost: example.com", 403,
                  "{}"},
        RouteCase{"HostAfterHeadIgnored", "GET /health HTTP/1.1\r\n\r\nHost: example.com\r\n\r\n",
                  200, kHealth},
        RouteCase{"HostBehindBareLineFeedIsNoHeader", "GET /health HTTP/1.1\nHost: example.com\n\n",
                  200, kHealth},
        RouteCase{"NotAHostHeader", "GET /health HTTP/1.1\r\nX-Host: example.com\r\n\r\n", 200,
                  kHealth}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerTest, HostMayNameTheListeningPort) {
    const std::string request =
        "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) + "\r\n\r\n";
    EXPECT_EQ(statusOf(exchange(port(), request)), 200);
}

TEST_F(ServerTest, RejectedRoutesNeverQueryThePlayer) {
    for (const char* request : {
             "HEAD /playback HTTP/1.1\r\n\r\n",
             "POST /playback HTTP/1.1\r\n\r\n",
             "get /playback HTTP/1.1\r\n\r\n",
             "GET /playback/ HTTP/1.1\r\n\r\n",
             "GET /playback?now HTTP/1.1\r\n\r\n",
             "OPTIONS /playback HTTP/1.1\r\n\r\n",
             "GET /health HTTP/1.1\r\n\r\n",
             "GET /playback HTTP/1.1\r\nHost: example.com\r\n\r\n",
             "GET /playback HTTP/1.1\r\nHost: localhost:1\r\n\r\n",
         }) {
        const std::string response = exchange(port(), request);
        EXPECT_NE(statusOf(response), 0) << request;
    }
    EXPECT_EQ(player.readings(), 0);

    // The counter does count: one allowed request is one reading.
    EXPECT_EQ(statusOf(exchange(port(), "GET /playback HTTP/1.1\r\nHost: localhost\r\n\r\n")), 200);
    EXPECT_EQ(player.readings(), 1);
}

}  // namespace
}  // namespace hummingtide::testing
