#pragma once

#include "playback/playback_reading.h"
#include "server/http_status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hummingtide {

// The wire format of the local server, free of sockets: routing a request head, and framing the
// answers. RequestHandler decides with it what each request gets.
//
// Only the request line and the Host, Origin and Sec-Fetch-Site header lines are looked at.
// Ill-formed UTF-8 needs no decoding step: every piece is split at ASCII bytes and compared with
// ASCII text, and a replacement character could never equal or absorb an ASCII byte, so working on
// the raw bytes gives the same answers as decoding with U+FFFD first.

enum class Route {
    options,  // 204, empty object
    health,   // 200, health object
    // 403, empty object, and the player is not asked: a Host that is not this helper's, or (on
    // every route but OPTIONS) a browser's request from a page other than the product's
    forbidden,
    playback,  // 200, playback object once the service has answered
    notFound,  // 404, empty object
    // 200, an event stream that stays open (event_stream_format.h); 503, empty object, when it
    // would be one too many (RequestHandler)
    playbackEvents,
};

Route routeRequest(std::string_view request, std::uint16_t listeningPort);

// The payload's compact JSON text; each sequence of a text that is not valid UTF-8 is written as
// U+FFFD.
std::string compactJson(const PayloadDictionary& payload);

// {"status":"ok","version":1,"platform":<kPlatformName>}
PayloadDictionary healthObject();

// {"playback": <the snapshot's object>}, or {"playback": null, "reason": <why there is none>}
PayloadDictionary playbackObject(const PlaybackReading& reading);

// The complete response: status line, the fixed header block with the body's byte count, then the
// compact JSON body (compactJson).
std::string frameResponse(HttpStatus status, const PayloadDictionary& payload);

// A complete response. Immutable once framed, so one answer can go to many connections.
using SharedResponse = std::shared_ptr<const std::string>;

// Frames /playback answers on the playback queue. Every completion of one reading is given an
// equal snapshot, so the answer is framed once per reading and the same bytes are shared by every
// connection it answers. Used on the playback queue only.
class PlaybackAnswers {
  public:
    SharedResponse answerFor(const PlaybackReading& reading);

  private:
    PlaybackReading framedFor_;
    SharedResponse framed_;  // nothing until the first answer
};

// Receives the full response bytes; called exactly once per request, possibly from the playback
// queue. Sending them as the final message and closing afterwards is the caller's business.
using ResponseSender = std::function<void(SharedResponse response)>;

}  // namespace hummingtide
