#include "server/request_intake.h"

#include <algorithm>

namespace hummingtide {

IntakeStep nextIntakeStep(std::string_view gathered, std::size_t latestBytes, bool inputEnded) {
    // Earlier bytes were searched after their own read; only a marker that ends in the latest
    // bytes can be new, and it may start up to three bytes before them.
    const std::size_t alreadySearched = gathered.size() - std::min(latestBytes, gathered.size());
    const std::size_t searchFrom =
        alreadySearched - std::min(alreadySearched, kEndOfHeadMarker.size() - 1);
    if (gathered.find(kEndOfHeadMarker, searchFrom) != std::string_view::npos || inputEnded) {
        return IntakeStep::respond;
    }
    if (gathered.size() >= kHeadLimitBytes) {
        return IntakeStep::drop;
    }
    return IntakeStep::readMore;
}

}  // namespace hummingtide
