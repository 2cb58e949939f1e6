#pragma once

#include "platform/automation_permission.h"
#include "platform/player_query.h"

#include <memory>
#include <optional>

namespace hummingtide {

// The process identifier of the Spotify application that runs now, or nothing. Asks
// NSRunningApplication, which answers from any thread without sending Spotify anything.
std::optional<int> runningSpotifyProcess();

// The user's Automation answer for Spotify, asked only while Spotify runs and kept per process.
std::shared_ptr<AutomationPermission> makeSpotifyAutomationPermission();

// The query that reads the running Spotify; it tells `permission` when a reading was refused.
std::unique_ptr<PlayerQuery> makeSpotifyPlayerQuery(
    std::shared_ptr<AutomationPermission> permission);

}  // namespace hummingtide
