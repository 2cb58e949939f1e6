#pragma once

#include "platform/linux/mpris_player_query.h"
#include "playback/player_access.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace hummingtide {

// The MPRIS query on the session bus at `busAddress` (nothing: no bus, and so no reading), with
// the announcements it hears on its own connection.
std::unique_ptr<PlayerAccess> makeMprisPlayerAccess(
    std::optional<std::string> busAddress,
    std::chrono::milliseconds callTimeLimit = MprisPlayerQuery::kCallTimeLimit);

}  // namespace hummingtide
