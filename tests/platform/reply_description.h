#pragma once

#include "playback/player_reply.h"

#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace hummingtide::testing {

// A reply written out member by member, in the order of its declaration, so that a failed
// comparison shows what differed: "text …", "number …", "flag …", or "missing". The empty reply
// (the player has no current item) has no lines at all.
inline std::vector<std::string> describe(const PlayerReply& reply) {
    if (reply == PlayerReply{}) {
        return {};
    }
    std::vector<std::string> lines;
    const auto text = [&lines](const std::optional<std::string>& value) {
        lines.push_back(value ? "text " + *value : "missing");
    };
    const auto number = [&lines](const std::optional<double>& value) {
        std::ostringstream line;
        if (value) {
            line << "number " << std::setprecision(15) << *value;
        } else {
            line << "missing";
        }
        lines.push_back(line.str());
    };
    text(reply.trackId);
    text(reply.name);
    text(reply.artists);
    text(reply.album);
    number(reply.durationMs);
    number(reply.positionSeconds);
    lines.push_back(reply.playing ? (*reply.playing ? "flag true" : "flag false") : "missing");
    text(reply.artUrl);
    return lines;
}

}  // namespace hummingtide::testing
