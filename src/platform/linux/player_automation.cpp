#include "platform/player_automation.h"

namespace hummingtide {

// MPRIS on the session bus has no per-application consent to refuse.
bool playerAutomationRefused() {
    return false;
}

}  // namespace hummingtide
