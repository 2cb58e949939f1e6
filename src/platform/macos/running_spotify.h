#pragma once

#include <optional>

namespace hummingtide {

// The process identifier of the Spotify application that runs now, or nothing. Asks
// NSRunningApplication, which answers from any thread without sending Spotify anything.
std::optional<int> runningSpotifyProcess();

}  // namespace hummingtide
