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

// Host values that name this helper: the loopback address of either listener or the name that
// resolves to them, with or without the product port or the port listened on.
bool isLoopbackHostValue(std::string_view value, std::uint16_t listeningPort) {
    std::string_view host = value;
    std::string_view port;
    bool hasPort = false;
    const auto portColon = value.starts_with('[') ? value.find("]:") : value.find(':');
    if (portColon != std::string_view::npos) {
        const std::size_t hostEnd = value.starts_with('[') ? portColon + 1 : portColon;
        host = value.substr(0, hostEnd);
        port = value.substr(hostEnd + 1);
        hasPort = true;
    }
    if (!equalsIgnoringCase(host, "127.0.0.1") && !equalsIgnoringCase(host, "localhost") &&
        host != "[::1]") {
        return false;
    }
    return !hasPort || port == std::to_string(kServerPort) || port == std::to_string(listeningPort);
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
    // "GET  /health HTTP/1.1" gives "GET", then skips both spaces and gives "/health"; the version
    // is left unread. With fewer than two pieces the missing ones stay empty, which matches no
    // route.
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

// Calls `visit(name, value)` for each header line of the head: the "\r\n"-separated pieces after
// the request line up to the first empty one. Values are trimmed of spaces and tabs; a line
// without a colon is skipped.
template <typename Visit>
void forEachHeader(std::string_view request, Visit visit) {
    std::size_t lineEnd = request.find(kLineEnd);
    while (lineEnd != std::string_view::npos) {
        request.remove_prefix(lineEnd + kLineEnd.size());
        lineEnd = request.find(kLineEnd);
        const std::string_view line = request.substr(0, lineEnd);
        if (line.empty()) {
            break;  // end of the head
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            visit(line.substr(0, colon), trimmed(line.substr(colon + 1), " \t"));
        }
    }
}

// What the head says about where the request comes from. Names compare without case.
struct RequestSender {
    bool hostAllowed = true;     // no Host line names anything but this helper
    bool foreignOrigin = false;  // an Origin line names another origin than the product's
    bool productOrigin = false;  // an Origin line names the product's
    // Sec-Fetch-Site, which every current browser sends and nothing else does.
    bool sentByBrowser = false;
    bool typedByUser = false;  // Sec-Fetch-Site: none, a typed or bookmarked address

    // A browser request is the product page's own or one the user typed; one with a foreign
    // Origin is refused whatever else it carries. A tool that sends neither header passes.
    bool fromAllowedPage() const {
        if (foreignOrigin) {
            return false;
        }
        return !sentByBrowser || productOrigin || typedByUser;
    }
};

RequestSender readSender(std::string_view request, std::uint16_t listeningPort) {
    RequestSender sender;
    forEachHeader(request, [&](std::string_view name, std::string_view value) {
        if (equalsIgnoringCase(name, "host")) {
            sender.hostAllowed = sender.hostAllowed && isLoopbackHostValue(value, listeningPort);
        } else if (equalsIgnoringCase(name, "origin")) {
            // Browsers serialise origins in lower case; anything else is not the product's.
            (value == kWebsiteOrigin ? sender.productOrigin : sender.foreignOrigin) = true;
        } else if (equalsIgnoringCase(name, "sec-fetch-site")) {
            sender.sentByBrowser = true;
            sender.typedByUser = sender.typedByUser || equalsIgnoringCase(value, "none");
        }
    });
    return sender;
}

}  // namespace

std::string compactJson(const PayloadDictionary& payload) {
    // A text that is not valid UTF-8 (a lone surrogate from ScriptingBridge, say) is written with
    // each bad sequence as U+FFFD, so the answer still says what plays; the writer cannot fail.
    return payload.dump(-1, ' ', false, PayloadDictionary::error_handler_t::replace);
}

Route routeRequest(std::string_view request, std::uint16_t listeningPort) {
    const RequestSender sender = readSender(request, listeningPort);
    if (!sender.hostAllowed) {
        return Route::forbidden;
    }
    const RequestLine line = readRequestLine(request);
    if (line.method == "OPTIONS") {
        return Route::options;  // a preflight reads nothing; the answer it allows is checked
    }
    if (!sender.fromAllowedPage()) {
        // Before any reading or stream slot: a foreign page could otherwise hold every stream
        // and make the helper read the player for each of its requests, though CORS keeps it
        // from reading the answers.
        return Route::forbidden;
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
    if (reading.value) {
        object["playback"] = reading.value->toDictionary();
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
    // `framed_` is tested first because a first reading equal to the default `framedFor_` would
    // otherwise return a null answer. A changed reading gets a new string; connections still
    // sending the old one keep it alive through their own pointer.
    if (!framed_ || framedFor_ != reading) {
        framed_ = std::make_shared<const std::string>(
            frameResponse(HttpStatus::ok, playbackObject(reading)));
        framedFor_ = reading;
    }
    return framed_;
}

}  // namespace hummingtide
