#include "playback/playback_service.h"

#include "playback/reply_mapping.h"

#include <utility>

namespace hummingtide {

std::shared_ptr<PlaybackService> PlaybackService::create(PlayerQueryFactory makeQuery,
                                                         WallClock clock) {
    return std::make_shared<PlaybackService>(ConstructionKey{}, std::move(makeQuery),
                                             std::move(clock));
}

PlaybackService::PlaybackService(ConstructionKey, PlayerQueryFactory makeQuery, WallClock clock)
    : queue_(kPlaybackQueueLabel), makeQuery_(std::move(makeQuery)), clock_(std::move(clock)) {}

void PlaybackService::getPlayback(Completion completion) {
    // The work item keeps the service alive until it has run.
    queue_.post([self = shared_from_this(), completion = std::move(completion)] {
        completion(self->readPlayback());
    });
}

std::optional<PlaybackSnapshot> PlaybackService::readPlayback() {
    if (!script_) {
        script_ = makeQuery_();
        if (!script_) {
            return std::nullopt;
        }
    }
    std::optional<PlayerReply> reply = script_->execute();
    if (!reply) {
        return std::nullopt;
    }
    return snapshotFromReply(*reply, clock_);
}

}  // namespace hummingtide
