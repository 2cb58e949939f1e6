#include "server/http_exchange.h"

#include "common/platform_name.h"
#include "common/text.h"
#include "common/website.h"
#include "server/response_head.h"
#include "server/server_port.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace hummingtide {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string_view firstLine(std::string_view text) {
    return text.substr(0, text.find(kLineEnd));
}

bool isLoopbackHostValue(std::string_view value, std::uint16_t listeningPort) {
    const auto colon = value.find(':');
    const std::string_view host = value.substr(0, colon);
    if (!equalsIgnoringCase(host, "127.0.0.1") && !equalsIgnoringCase(host, "localhost")) {
        return false;
    }
    if (colon == std::string_view::npos) {
        return true;
    }
    const std::string_view port = value.substr(colon + 1);
    return port == std::to_string(kServerPort) || port == std::to_string(listeningPort);
}

// The two texts routing needs. Both may be empty.
struct RequestLine {
    std::string_view method;
    std::string_view path;
};

// The text before the first "\r\n" (all of it when there is none), split at runs of spaces; the
// first piece is the method and the second the path. Tabs are not separators. The views point
// into `request`.
RequestLine readRequestLine(std::string_view request) {
    std::string_view rest = firstLine(request);
    std::string_view pieces[2];
    for (std::string_view& piece : pieces) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        piece = rest.substr(0, rest.find(' '));
        rest.remove_prefix(piece.size());
    }
    return {pieces[0], pieces[1]};
}

// False when a header line of the head names a host other than 127.0.0.1 or localhost, with or
// without the product port or `listeningPort`. Header lines are the "\r\n"-separated pieces after
// the request line up to the first empty one; names compare without case, values are trimmed of
// spaces and tabs and compare without case. A head without a Host line is allowed.
bool hostIsAllowed(std::string_view request, std::uint16_t listeningPort) {
    std::size_t lineEnd = request.find(kLineEnd);
    while (lineEnd != std::string_view::npos) {
        request.remove_prefix(lineEnd + kLineEnd.size());
        lineEnd = request.find(kLineEnd);
        const std::string_view line = request.substr(0, lineEnd);
        if (line.empty()) {
            break;  // end of the head
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !equalsIgnoringCase(line.substr(0, colon), "host")) {
            continue;
        }
        if (!isLoopbackHostValue(trimmed(line.substr(colon + 1), " \t"), listeningPort)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string compactJson(const PayloadDictionary& payload) {
    try {
        return payload.dump();
    } catch (const PayloadDictionary::exception&) {
        // The writer refuses text that is not valid UTF-8; the answer keeps its status.
        return "{}";
    }
}

Route routeRequest(std::string_view request, std::uint16_t listeningPort) {
    if (!hostIsAllowed(request, listeningPort)) {
        return Route::forbidden;
    }
    const RequestLine line = readRequestLine(request);
    if (line.method == "OPTIONS") {
        return Route::options;
    }
    if (line.method == "GET" && line.path == "/health") {
        return Route::health;
    }
    if (line.method != "GET") {
        return Route::notFound;
    }
    if (line.path == "/playback") {
        return Route::playback;
    }
    if (line.path == "/playback/events") {
        return Route::playbackEvents;
    }
    return Route::notFound;
}

PayloadDictionary healthObject() {
    PayloadDictionary object = PayloadDictionary::object();
    object["status"] = "ok";
    object["version"] = 1;
    object["platform"] = kPlatformName;
    return object;
}

PayloadDictionary playbackObject(const PlaybackReading& reading) {
    PayloadDictionary object = PayloadDictionary::object();
    if (reading.snapshot) {
        object["playback"] = reading.snapshot->toDictionary();
    } else {
        object["playback"] = nullptr;
        object["reason"] = reasonName(reading.reason);
    }
    return object;
}

std::string frameResponse(HttpStatus status, const PayloadDictionary& payload) {
    const std::string body = compactJson(payload);
    return responseHead(status, "application/json", body.size()) + body;
}

SharedResponse PlaybackAnswers::answerFor(const PlaybackReading& reading) {
    if (!framed_ || framedFor_ != reading) {
        framed_ = std::make_shared<const std::string>(
            frameResponse(HttpStatus::ok, playbackObject(reading)));
        framedFor_ = reading;
    }
    return framed_;
}

}  // namespace hummingtide
