#pragma once

namespace hummingtide {

// True when the user has refused this application control of the running player (on macOS:
// "Don't Allow" for Automation), which makes every reading come back empty. Asks without
// prompting and may wait on the player, so it is called off the main thread.
bool playerAutomationRefused();

}  // namespace hummingtide
