// Fuzzes one connection's request exchange: the input is every byte the peer sends, gathered as
// the connection reads it, then parsed, routed, answered and framed. The player is a stand-in, so
// each input is answered completely, /playback included, and every answer is checked for being a
// well-formed response of the status its route calls for.
#include "core/helper_core.h"
#include "server/http_exchange.h"
#include "server/request_handler.h"
#include "server/request_intake.h"
#include "support/stand_in_player.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hummingtide {
namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "exchange invariant broken: %s\n", what);
        std::abort();
    }
}

PlayerReply trackReply(std::string name) {
    return testing::trackReply({.id = "spotify:track:4uLU6hMCjMI75M1A2tKUQC",
                                .name = std::move(name),
                                .artists = "Sigur Rós, Björk",
                                .album = "Ágætis byrjun",
                                .durationMs = 215000.0,
                                .positionSeconds = 12.5,
                                .playing = true});
}

enum class StandInAnswer { track, trackNotUtf8, nothing };

// One core per kind of player answer, each with its own playback queue, made once; the server
// itself is not needed, only what decides the answers.
RequestHandler& handlerFor(StandInAnswer answer) {
    struct Answering {
        explicit Answering(PlayerAnswer reply) {
            testing::StandInPlayer player;
            player.answerWith(std::move(reply));
            core = std::make_unique<HelperCore>(player.access(),
                                                CoreSettings{.clock = [] { return 1765000000.0; }});
            handler = std::make_unique<RequestHandler>(core->watchers()->playback(), kServerPort);
        }
        std::unique_ptr<HelperCore> core;
        std::unique_ptr<RequestHandler> handler;
    };
    static std::array<Answering, 3> handlers{
        Answering(PlayerAnswer::of(trackReply("Svefn-g-englar"))),
        // Text that is not UTF-8 must still give a complete answer, with U+FFFD in it.
        Answering(PlayerAnswer::of(trackReply("Svefn\xff\xfe"))),
        Answering(PlayerAnswer::none(NoPlaybackReason::notRunning)),
    };
    return *handlers[static_cast<std::size_t>(answer)].handler;
}

// Read sizes the connection may see; which one comes first depends on the input, so the end of
// the head falls across read boundaries in many ways.
constexpr std::array<std::size_t, 8> kReadSizes = {kReadChunkBytes, 1, 2, 3, 7, 64, 1000, 4096};

// What the connection gathers before it answers, or nothing when it drops the connection.
std::optional<std::string_view> gather(std::string_view input) {
    std::size_t gathered = 0;
    for (std::size_t read = input.size() % kReadSizes.size(); gathered < input.size(); ++read) {
        const std::size_t latest =
            std::min(kReadSizes[read % kReadSizes.size()], input.size() - gathered);
        gathered += latest;
        const std::string_view bytes = input.substr(0, gathered);
        switch (nextIntakeStep(bytes, latest, false)) {
            case IntakeStep::respond:
                require(bytes.find(kEndOfHeadMarker) != std::string_view::npos,
                        "answered before the head was complete");
                return bytes;
            case IntakeStep::drop:
                require(bytes.size() >= kHeadLimitBytes, "dropped below the head limit");
                require(bytes.find(kEndOfHeadMarker) == std::string_view::npos,
                        "dropped a complete head");
                return std::nullopt;
            case IntakeStep::readMore:
                break;
        }
    }
    // The peer has finished sending: whatever arrived is answered, unless it is over the limit.
    switch (nextIntakeStep(input, 0, true)) {
        case IntakeStep::respond:
            return input;
        case IntakeStep::drop:
            require(input.size() >= kHeadLimitBytes, "dropped a short request at its end");
            return std::nullopt;
        case IntakeStep::readMore:
            require(false, "asked for more after the peer finished sending");
    }
    return std::nullopt;
}

int expectedStatus(Route route) {
    switch (route) {
        case Route::options:
            return 204;
        case Route::health:
        case Route::playback:
        case Route::playbackEvents:
            return 200;
        case Route::forbidden:
            return 403;
        case Route::notFound:
            return 404;
    }
    return 0;
}

void checkResponse(std::string_view response, Route route, StandInAnswer answer) {
    constexpr std::string_view kStatusPrefix = "HTTP/1.1 ";
    require(response.starts_with(kStatusPrefix), "status line does not name HTTP/1.1");
    int status = 0;
    const char* statusText = response.data() + kStatusPrefix.size();
    std::from_chars(statusText, statusText + 3, status);
    require(status == expectedStatus(route), "status does not match the route");

    const std::size_t headEnd = response.find(kEndOfHeadMarker);
    require(headEnd != std::string_view::npos, "head is not terminated");
    const std::string_view head = response.substr(0, headEnd + 2);
    const std::string_view body = response.substr(headEnd + kEndOfHeadMarker.size());
    require(head.find("\r\nAccess-Control-Allow-Origin: https://hummingtide.app\r\n") !=
                std::string_view::npos,
            "origin header missing");

    constexpr std::string_view kLengthField = "\r\nContent-Length: ";
    const std::size_t lengthAt = head.find(kLengthField);
    require(lengthAt != std::string_view::npos, "Content-Length missing");
    std::size_t length = 0;
    const char* lengthText = head.data() + lengthAt + kLengthField.size();
    std::from_chars(lengthText, head.data() + head.size(), length);
    require(length == body.size(), "Content-Length differs from the body's size");

    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    require(parsed.is_object(), "body is not a JSON object");
    if (route == Route::playback) {
        switch (answer) {
            case StandInAnswer::track:
                require(parsed.contains("playback") && parsed.at("playback").is_object(),
                        "the track is missing");
                break;
            case StandInAnswer::trackNotUtf8:
                require(parsed.contains("playback") &&
                            parsed.at("playback").value("name", "") == "Svefn\uFFFD\uFFFD",
                        "a title that is not UTF-8 did not come with U+FFFD in its place");
                break;
            case StandInAnswer::nothing:
                require(parsed.contains("playback") && parsed.at("playback").is_null() &&
                            parsed.value("reason", "") == "notRunning",
                        "no reading did not give null and its reason");
                break;
        }
    } else {
        require(route == Route::health ? parsed.value("status", "") == "ok" : parsed.empty(),
                "body does not match the route");
    }
}

void exchange(std::string_view input) {
    const std::optional<std::string_view> request = gather(input);
    if (!request) {
        return;
    }
    const Route route = routeRequest(*request, kServerPort);
    if (route == Route::playbackEvents) {
        return;  // a stream, opened by its connection: its framing has a fuzzer of its own
    }
    const auto answer = static_cast<StandInAnswer>(input.size() % 3);
    auto answered = std::make_shared<std::promise<std::string>>();
    std::future<std::string> response = answered->get_future();
    // A second call would set the promise twice, which throws and so ends the run.
    handlerFor(answer).answer(route,
                              [answered](SharedResponse bytes) { answered->set_value(*bytes); });
    checkResponse(response.get(), route, answer);
}

}  // namespace
}  // namespace hummingtide

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hummingtide::exchange(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
