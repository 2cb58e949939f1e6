#pragma once

#include "platform/window_system/launch_tokens.h"

#include <QByteArray>

#include <optional>

namespace hummingtide {

// The request by which a later launch asks the running helper for its window, over the local
// socket: "show 2" followed by NAME=value lines and an empty line, answered with "shown".
QByteArray showRequest(const LaunchTokens& tokens);
QByteArray shownAnswer();

// What the bytes a launch has sent so far ask for.
struct ReceivedRequest {
    enum class Kind {
        kIncomplete,  // more is to come
        kShow,
        kUnknown,  // not a request of ours, or too long: left unanswered
    };
    Kind kind = Kind::kIncomplete;
    LaunchTokens tokens = {};
};
ReceivedRequest readRequest(const QByteArray& received);

}  // namespace hummingtide
