#pragma once

#include "platform/macos/automation_permission.h"

#include <memory>

namespace hummingtide {

// The user's Automation answer for Spotify, from AEDeterminePermissionToAutomateTarget.
std::shared_ptr<AutomationPermission> makeSpotifyAutomationPermission();

}  // namespace hummingtide
