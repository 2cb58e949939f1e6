#include "playback/playback_service.h"

#include "playback/reply_mapping.h"

#include <future>
#include <utility>

namespace hummingtide {

std::shared_ptr<PlaybackService> PlaybackService::create(PlayerQueryFactory makeQuery,
                                                         WallClock clock) {
    return std::make_shared<PlaybackService>(ConstructionKey{}, std::move(makeQuery),
                                             std::move(clock));
}

PlaybackService::PlaybackService(ConstructionKey, PlayerQueryFactory makeQuery, WallClock clock)
    : queue_(kPlaybackQueueLabel), makeQuery_(std::move(makeQuery)), clock_(std::move(clock)) {}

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
        std::promise<void> reached;
        queue_.post([&reached] { reached.set_value(); });
        reached.get_future().wait();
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
    std::optional<PlaybackSnapshot> reading;
    try {
        reading = readPlayback();
    } catch (...) {
        reading.reset();
    }
    for (Completion& completion : answering) {
        try {
            completion(reading);
        } catch (...) {
            // That caller's trouble; the others are still answered.
        }
    }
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
