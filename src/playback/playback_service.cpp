#include "playback/playback_service.h"

#include "playback/reply_mapping.h"

#include <cstdlib>
#include <utility>

namespace hummingtide {

std::shared_ptr<PlaybackService> PlaybackService::create(
    std::unique_ptr<PlayerAccess> player, WallClock clock,
    std::chrono::milliseconds silentPlayerRetry) {
    return std::make_shared<PlaybackService>(ConstructionKey{}, std::move(player), std::move(clock),
                                             silentPlayerRetry);
}

PlaybackService::PlaybackService(ConstructionKey, std::unique_ptr<PlayerAccess> player,
                                 WallClock clock, std::chrono::milliseconds silentPlayerRetry)
    : queue_(kPlaybackQueueLabel),
      clock_(std::move(clock)),
      silentPlayerRetry_(silentPlayerRetry),
      player_(std::move(player)) {
    if (!player_) {
        std::abort();  // a service without a player is a programming error
    }
}

PlaybackService::~PlaybackService() {
    // On the queue's thread (the last work item let go of the service) the player goes with the
    // members, while nothing else runs there. From any other thread the queue may be inside one
    // of the player's own handlers, so the player is handed to the queue and waited for.
    if (!queue_.isCurrent()) {
        queue_.runAndWait([this] { player_.reset(); });
    }
}

void PlaybackService::listenToPlayer(PlayerAccess::Listener listener) {
    if (!listener) {
        player_->listen({});
        return;
    }
    // The player is replaced before the service goes, so it never calls a service that is gone.
    player_->listen([this, listener = std::move(listener)] {
        heardFromPlayer_ = true;
        listener();
    });
}

PlaybackService::ReadingNumber PlaybackService::getPlayback(Completion completion) {
    std::unique_lock lock(mutex_);
    const ReadingNumber answeredBy = started_ + 1;
    if (stopped_) {
        lock.unlock();
        return answeredBy;  // `completion` is dropped here, outside the lock
    }
    waiting_.push_back(std::move(completion));
    if (!readingQueued_) {
        readingQueued_ = true;
        // The work item keeps the service, and so the waiting completions, alive until it has run.
        queue_.post([self = shared_from_this()] { self->runReading(); });
    }
    return answeredBy;
}

PlaybackService::ReadingNumber PlaybackService::readingsStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::size_t PlaybackService::waitingRequests() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::size_t PlaybackService::queuedReadings() const {
    std::lock_guard lock(mutex_);
    return readingQueued_ ? 1 : 0;
}

void PlaybackService::stop(bool waitForRunningReading) {
    std::vector<Completion> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        dropped.swap(waiting_);
    }
    dropped.clear();  // outside the lock: a completion may hold what takes locks of its own
    if (waitForRunningReading && !queue_.isCurrent()) {
        queue_.drain();
    }
}

void PlaybackService::runReading() {
    std::vector<Completion> answering;
    {
        std::lock_guard lock(mutex_);
        readingQueued_ = false;
        if (stopped_) {
            return;
        }
        ++started_;
        answering.swap(waiting_);
    }
    // Nothing thrown by the query or by a completion may leave this work item: it would end the
    // process, and the completions after it would never run.
    PlaybackReading reading;
    try {
        reading = readPlayback();
    } catch (...) {
        reading = PlaybackReading::none(NoPlaybackReason::unreadable);
    }
    for (Completion& completion : answering) {
        try {
            completion(reading);
        } catch (...) {
            // That caller's trouble; the others are still answered.
        }
    }
}

PlaybackReading PlaybackService::readPlayback() {
    if (!std::exchange(playerAttached_, true)) {
        player_->attachToLoop(queue_.context());
    }
    const bool heard = heardFromPlayer_.exchange(false);
    const auto now = std::chrono::steady_clock::now();
    if (silentSince_ && !heard && now - *silentSince_ < silentPlayerRetry_) {
        return PlaybackReading::none(NoPlaybackReason::notAnswering);
    }
    const PlayerAnswer answer = player_->read();
    if (!answer.value && answer.reason == NoPlaybackReason::notAnswering) {
        silentSince_ = now;
    } else {
        silentSince_.reset();
    }
    return readingFromAnswer(answer, clock_);
}

}  // namespace hummingtide
