#include "server/http_exchange.h"
#include "server_fixture.h"

#include <string>

namespace hummingtide::testing {
namespace {

// The port a test server might listen on; Host may name it or the product port.
constexpr std::uint16_t kListeningPort = 18375;

struct RouteCase {
    const char* name;
    std::string request;
    Route route;
};

void PrintTo(const RouteCase& c, std::ostream* out) {
    *out << c.name;
}

// Each route's answer, byte for byte over a socket, is in http_answers_test.cpp.
class RoutingTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RoutingTest, RoutesByRequestLineAndHost) {
    const RouteCase& c = GetParam();
    EXPECT_EQ(routeRequest(c.request, kListeningPort), c.route);
}

INSTANTIATE_TEST_SUITE_P(
    RequestLine, RoutingTest,
    ::testing::Values(
        RouteCase{"Health", "GET /health HTTP/1.1\r\n\r\n", Route::health},
        RouteCase{"HealthWithoutVersion", "GET /health\r\n\r\n", Route::health},
        RouteCase{"HealthOldVersion", "GET /health HTTP/1.0\r\n\r\n", Route::health},
        RouteCase{"RunsOfSpaces", "   GET    /health     HTTP/1.1  \r\n\r\n", Route::health},
        RouteCase{"TabIsNoSeparator", "GET\t/health HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"QueryString", "GET /health?x=1 HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"TrailingSlash", "GET /health/ HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"LowerCaseMethod", "get /health HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"CapitalisedPath", "GET /Health HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"PercentEscape", "GET /%68ealth HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"HeadHealth", "HEAD /health HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"PostHealth", "POST /health HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"HeadPlayback", "HEAD /playback HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"PostPlayback", "POST /playback HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"Playback", "GET /playback HTTP/1.1\r\n\r\n", Route::playback},
        RouteCase{"PlaybackTrailingSlash", "GET /playback/ HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"OptionsAlone", "OPTIONS", Route::options},
        RouteCase{"OptionsAnyPath", "OPTIONS /whatever HTTP/1.1\r\n\r\n", Route::options},
        RouteCase{"EmptyRequest", "", Route::notFound},
        RouteCase{"OnlyBlankLine", "\r\n\r\n", Route::notFound},
        RouteCase{"MethodOnly", "GET\r\n\r\n", Route::notFound},
        RouteCase{"BareLineFeedsWithoutVersion", "GET /health\nHost: localhost\n\n",
                  Route::notFound},
        RouteCase{"BareLineFeedsAfterVersion", "GET /health HTTP/1.1\nHost: localhost\n\n",
                  Route::health},
        RouteCase{"BytesAfterHeadIgnored", "GET /health HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\n\r\n",
                  Route::health},
        RouteCase{"SecondRequestDoesNotCount",
                  "GET /x HTTP/1.1\r\n\r\nGET /health HTTP/1.1\r\n\r\n", Route::notFound},
        RouteCase{"IllFormedUtf8InHeader", "GET /health HTTP/1.1\r\nX-A: \xff\xfe\xc3\r\n\r\n",
                  Route::health},
        RouteCase{"IllFormedUtf8InMethod", "\xc3GET /health HTTP/1.1\r\n\r\n", Route::notFound}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Host, RoutingTest,
    ::testing::Values(
        RouteCase{"LoopbackAddress", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                  Route::health},
        RouteCase{"LoopbackAddressWithPort", "GET /health HTTP/1.1\r\nHost: 127.0.0.1:8375\r\n\r\n",
                  Route::health},
        RouteCase{"Localhost", "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n", Route::health},
        RouteCase{"LocalhostWithPort", "GET /health HTTP/1.1\r\nHost: localhost:8375\r\n\r\n",
                  Route::health},
        RouteCase{"CaseOfNameAndValue", "GET /health HTTP/1.1\r\nhOST: LocalHost:8375\r\n\r\n",
                  Route::health},
        RouteCase{"ValueTrimmed", "GET /health HTTP/1.1\r\nHost:\t 127.0.0.1 \t\r\n\r\n",
                  Route::health},
        RouteCase{"AmongOtherHeaders",
                  "GET /health HTTP/1.1\r\nAccept: */*\r\nHost: localhost\r\nX-Y: z\r\n\r\n",
                  Route::health},
        RouteCase{"ForeignName", "GET /health HTTP/1.1\r\nHost: example.com\r\n\r\n",
                  Route::forbidden},
        RouteCase{"RebindingName", "GET /health HTTP/1.1\r\nHost: 127.0.0.1.nip.io:8375\r\n\r\n",
                  Route::forbidden},
        RouteCase{"LocalhostSuffix", "GET /health HTTP/1.1\r\nHost: localhost.example.com\r\n\r\n",
                  Route::forbidden},
        RouteCase{"OtherPort", "GET /health HTTP/1.1\r\nHost: 127.0.0.1:8376\r\n\r\n",
                  Route::forbidden},
        RouteCase{"EmptyPort", "GET /health HTTP/1.1\r\nHost: localhost:\r\n\r\n",
                  Route::forbidden},
        RouteCase{"EmptyValue", "GET /health HTTP/1.1\r\nHost:\r\n\r\n", Route::forbidden},
        RouteCase{"Ipv6Loopback", "GET /health HTTP/1.1\r\nHost: [::1]\r\n\r\n", Route::health},
        RouteCase{"Ipv6LoopbackWithPort", "GET /health HTTP/1.1\r\nHost: [::1]:8375\r\n\r\n",
                  Route::health},
        RouteCase{"Ipv6LoopbackOtherPort", "GET /health HTTP/1.1\r\nHost: [::1]:8376\r\n\r\n",
                  Route::forbidden},
        RouteCase{"Ipv6LoopbackUnbracketed", "GET /health HTTP/1.1\r\nHost: ::1\r\n\r\n",
                  Route::forbidden},
        RouteCase{"Ipv6OtherAddress", "GET /health HTTP/1.1\r\nHost: [::2]:8375\r\n\r\n",
                  Route::forbidden},
        RouteCase{"PrivateAddress", "GET /health HTTP/1.1\r\nHost: 192.168.1.5:8375\r\n\r\n",
                  Route::forbidden},
        RouteCase{"OneForeignAmongTwo",
                  "GET /health HTTP/1.1\r\nHost: localhost\r\nHost: example.com\r\n\r\n",
                  Route::forbidden},
        RouteCase{"ForeignOptions", "OPTIONS /playback HTTP/1.1\r\nHost: example.com\r\n\r\n",
                  Route::forbidden},
        RouteCase{"ForeignPlayback", "GET /playback HTTP/1.1\r\nHost: example.com\r\n\r\n",
                  Route::forbidden},
        RouteCase{"ForeignUnknownRoute", "GET /nope HTTP/1.1\r\nHost: example.com\r\n\r\n",
                  Route::forbidden},
        RouteCase{"ForeignWithoutBlankLine", "GET /health HTTP/1.1\r\nHost: example.com",
                  Route::forbidden},
        RouteCase{"HostAfterHeadIgnored", "GET /health HTTP/1.1\r\n\r\nHost: example.com\r\n\r\n",
                  Route::health},
        RouteCase{"HostBehindBareLineFeedIsNoHeader", "GET /health HTTP/1.1\nHost: example.com\n\n",
                  Route::health},
        RouteCase{"NotAHostHeader", "GET /health HTTP/1.1\r\nX-Host: example.com\r\n\r\n",
                  Route::health}),
    [](const auto& info) { return std::string(info.param.name); });

// Who sent it, as browsers tell by Origin and Sec-Fetch-Site: only the product's page, an
// address the user typed, and tools that send neither header reach a route other than OPTIONS.
INSTANTIATE_TEST_SUITE_P(
    Sender, RoutingTest,
    ::testing::Values(
        RouteCase{"ProductPageStream",
                  "GET /playback/events HTTP/1.1\r\nOrigin: https://hummingtide.app\r\n"
                  "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: cors\r\n\r\n",
                  Route::playbackEvents},
        RouteCase{"ProductPagePlayback",
                  "GET /playback HTTP/1.1\r\nHost: 127.0.0.1:8375\r\n"
                  "origin: https://hummingtide.app\r\nsec-fetch-site: cross-site\r\n\r\n",
                  Route::playback},
        RouteCase{"ProductOriginWithoutFetchMetadata",
                  "GET /playback HTTP/1.1\r\nOrigin: https://hummingtide.app\r\n\r\n",
                  Route::playback},
        RouteCase{
            "TypedByTheUser",
            "GET /playback HTTP/1.1\r\nSec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\n\r\n",
            Route::playback},
        RouteCase{"ToolWithoutEitherHeader", "GET /playback/events HTTP/1.1\r\n\r\n",
                  Route::playbackEvents},
        RouteCase{"ForeignCorsRequest",
                  "GET /playback/events HTTP/1.1\r\nOrigin: https://evil.example\r\n"
                  "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: cors\r\n\r\n",
                  Route::forbidden},
        RouteCase{"ForeignOriginAlone",
                  "GET /playback/events HTTP/1.1\r\nOrigin: https://evil.example\r\n\r\n",
                  Route::forbidden},
        RouteCase{
            "ForeignOriginTypedSite",
            "GET /health HTTP/1.1\r\nOrigin: https://evil.example\r\nSec-Fetch-Site: none\r\n\r\n",
            Route::forbidden},
        RouteCase{"OpaqueOrigin",
                  "GET /playback HTTP/1.1\r\nOrigin: null\r\nSec-Fetch-Site: cross-site\r\n\r\n",
                  Route::forbidden},
        RouteCase{"OriginCaseDiffers",
                  "GET /playback HTTP/1.1\r\nOrigin: https://Hummingtide.app\r\n\r\n",
                  Route::forbidden},
        RouteCase{"ProductOriginWithPort",
                  "GET /playback HTTP/1.1\r\nOrigin: https://hummingtide.app:443\r\n\r\n",
                  Route::forbidden},
        RouteCase{"ProductAndForeignOrigin",
                  "GET /playback HTTP/1.1\r\nOrigin: https://hummingtide.app\r\n"
                  "Origin: https://evil.example\r\n\r\n",
                  Route::forbidden},
        // What iframes, pop-ups and no-cors fetches of another page send: no Origin at all.
        RouteCase{"ForeignFrame",
                  "GET /playback/events HTTP/1.1\r\nSec-Fetch-Site: cross-site\r\n"
                  "Sec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: iframe\r\n\r\n",
                  Route::forbidden},
        RouteCase{"ForeignNoCorsFetch",
                  "GET /playback/events HTTP/1.1\r\nSec-Fetch-Site: cross-site\r\n"
                  "Sec-Fetch-Mode: no-cors\r\n\r\n",
                  Route::forbidden},
        RouteCase{"SameSiteIsStillAnotherPage",
                  "GET /health HTTP/1.1\r\nSec-Fetch-Site: same-site\r\n\r\n", Route::forbidden},
        RouteCase{"SameOriginPageOnTheHelper",
                  "GET /health HTTP/1.1\r\nSec-Fetch-Site: same-origin\r\n\r\n", Route::forbidden},
        RouteCase{"ForeignUnknownRouteIsForbiddenToo",
                  "GET /nope HTTP/1.1\r\nSec-Fetch-Site: cross-site\r\n\r\n", Route::forbidden},
        RouteCase{"ForeignPreflightIsAnswered",
                  "OPTIONS /playback HTTP/1.1\r\nOrigin: https://evil.example\r\n"
                  "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: cors\r\n\r\n",
                  Route::options},
        RouteCase{"FetchMetadataAfterHeadIgnored",
                  "GET /health HTTP/1.1\r\n\r\nSec-Fetch-Site: cross-site\r\n\r\n", Route::health}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoutingTest, HostMayNameTheListeningPortOrTheProductPort) {
    for (const std::uint16_t port : {kListeningPort, kServerPort}) {
        const std::string request =
            "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        EXPECT_EQ(routeRequest(request, kListeningPort), Route::health) << port;
    }
}

// What only a socket shows: the answer's version does not follow the request's, and a test
// server's own port is the one it listens on.
TEST_F(ServerTest, OldVersionIsAnsweredInHttp11) {
    const std::string response = exchange(port(), "GET /health HTTP/1.0\r\n\r\n");
    EXPECT_EQ(response.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << response;
}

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
             "GET /playback HTTP/1.1\r\nOrigin: https://evil.example\r\n\r\n",
             "GET /playback HTTP/1.1\r\nSec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: "
             "no-cors\r\n\r\n",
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
