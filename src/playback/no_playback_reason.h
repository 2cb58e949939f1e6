#pragma once

#include <string_view>

namespace hummingtide {

// Why a reading has no snapshot; a page and the window tell the user what to do about each.
enum class NoPlaybackReason {
    notRunning,     // no player process, or no bus name of it
    nothingLoaded,  // the player runs with no current item
    notAllowed,     // the user refused this application control of the player
    notDecided,     // the user has not yet answered whether this application may control it
    notAnswering,   // the reading's time limit ran out
    unreadable,     // the player answered something that is not a reading
};

// "notRunning", "nothingLoaded", "notAllowed", "notAnswering", "unreadable". A reason not yet
// decided is "notAllowed" too: either way the page sends the user to the same place.
std::string_view reasonName(NoPlaybackReason reason);

}  // namespace hummingtide
