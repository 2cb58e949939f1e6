#pragma once

#include "playback/player_access.h"

#include <memory>

namespace hummingtide {

// The player access of the system this build runs on: MPRIS on the session bus (Linux), Spotify's
// scripting interface and its notification (macOS). Made on the main thread before any other
// thread exists, since it may read the environment.
std::unique_ptr<PlayerAccess> makePlatformPlayerAccess();

}  // namespace hummingtide
