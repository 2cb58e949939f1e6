#pragma once

#include <string_view>

namespace hummingtide {

// Why a reading has no snapshot; a page and the window tell the user what to do about each.
enum class NoPlaybackReason {
    notRunning,     // no player process, or no bus name of it
    nothingLoaded,  // the player runs with no current item
    notAllowed,     // the user refused this application control of the player, or has not decided
    notAnswering,   // the reading's time limit ran out
    unreadable,     // the player answered something that is not a reading
};

// "notRunning", "nothingLoaded", "notAllowed", "notAnswering", "unreadable".
std::string_view reasonName(NoPlaybackReason reason);

}  // namespace hummingtide
