#include "playback/no_playback_reason.h"

namespace hummingtide {

std::string_view reasonName(NoPlaybackReason reason) {
    switch (reason) {
        case NoPlaybackReason::notRunning:
            return "notRunning";
        case NoPlaybackReason::nothingLoaded:
            return "nothingLoaded";
        case NoPlaybackReason::notAllowed:
        case NoPlaybackReason::notDecided:
            return "notAllowed";
        case NoPlaybackReason::notAnswering:
            return "notAnswering";
        case NoPlaybackReason::unreadable:
            return "unreadable";
    }
    return "unreadable";
}

}  // namespace hummingtide
