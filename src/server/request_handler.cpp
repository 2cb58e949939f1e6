#include "server/request_handler.h"

#include "playback/playback_service.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <utility>

namespace hummingtide {

namespace {

// The answers that never change are framed once. /playback has none: it is framed from each
// reading (PlaybackAnswers).
const SharedResponse* fixedAnswer(Route route) {
    // All four answers are framed on the first call, whichever route it is for. They are static,
    // so the pointer returned stays valid after the call.
    static const SharedResponse options = std::make_shared<const std::string>(
        frameResponse(HttpStatus::noContent, PayloadDictionary::object()));
    static const SharedResponse health =
        std::make_shared<const std::string>(frameResponse(HttpStatus::ok, healthObject()));
    static const SharedResponse forbidden = std::make_shared<const std::string>(
        frameResponse(HttpStatus::forbidden, PayloadDictionary::object()));
    static const SharedResponse notFound = std::make_shared<const std::string>(
        frameResponse(HttpStatus::notFound, PayloadDictionary::object()));
    switch (route) {
        case Route::options:
            return &options;
        case Route::health:
            return &health;
        case Route::forbidden:
            return &forbidden;
        case Route::notFound:
            return &notFound;
        case Route::playback:
        case Route::playbackEvents:
            return nullptr;
    }
    return nullptr;
}

// A stream asked for while every one the server allows is open.
const SharedResponse& streamsFullAnswer() {
    static const SharedResponse unavailable = std::make_shared<const std::string>(
        frameResponse(HttpStatus::serviceUnavailable, PayloadDictionary::object()));
    return unavailable;
}

}  // namespace

RequestHandler::RequestHandler(std::shared_ptr<PlaybackService> playback,
                               std::uint16_t listeningPort)
    : playback_(std::move(playback)), listeningPort_(listeningPort) {
    if (!playback_) {
        std::abort();  // a handler without a player to answer from is a programming error
    }
}

RequestHandler::Outcome RequestHandler::handle(std::string_view request, bool streamsFull,
                                               ResponseSender send) const {
    const Route route = routeRequest(request, listeningPort_);
    if (route != Route::playbackEvents) {
        answer(route, std::move(send));
        return Outcome::answered;
    }
    if (streamsFull) {
        send(streamsFullAnswer());
        return Outcome::answered;
    }
    return Outcome::openStream;
}

void RequestHandler::answer(Route route, ResponseSender send) const {
    if (const SharedResponse* fixed = fixedAnswer(route)) {
        send(*fixed);
        return;
    }
    if (route == Route::playbackEvents) {
        std::abort();  // a stream is opened by its connection, not answered once
    }
    playback_->getPlayback(
        [answers = playbackAnswers_, send = std::move(send)](const PlaybackReading& reading) {
            send(answers->answerFor(reading));
        });
}

}  // namespace hummingtide
