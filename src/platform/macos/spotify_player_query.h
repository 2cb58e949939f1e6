#pragma once

#include "platform/macos/spotify_reading.h"

#include <memory>

namespace hummingtide {

// The system's: ScriptingBridge, addressed to the process.
std::unique_ptr<SpotifyPlayerQuery> makeSpotifyPlayerQuery();

}  // namespace hummingtide
