#include "playback/playback_watchers.h"

#include <asio/steady_timer.hpp>

#include <utility>
#include <vector>

namespace hummingtide {

std::shared_ptr<PlaybackWatchers> PlaybackWatchers::create(
    std::shared_ptr<PlaybackService> playback, WatchTiming timing) {
    auto watchers =
        std::make_shared<PlaybackWatchers>(ConstructionKey{}, std::move(playback), timing);
    watchers->listen();
    return watchers;
}

PlaybackWatchers::PlaybackWatchers(ConstructionKey, std::shared_ptr<PlaybackService> playback,
                                   WatchTiming timing)
    : playback_(std::move(playback)),
      timing_(std::move(timing)),
      confirming_(timing_.confirmingTimer(playback_->queue().context())),
      afterBurst_(timing_.burstTimer(playback_->queue().context())) {}

PlaybackWatchers::~PlaybackWatchers() {
    // First, so that no announcement arrives half way through. The timers may go from any thread:
    // their handlers and every other use of them run on the playback queue while holding this
    // object, so none runs now, and one still to come finds the object gone.
    playback_->listenToPlayer({});
}

void PlaybackWatchers::listen() {
    // Replacing the listener waits for a call in progress, and the destructor and stop() replace
    // it, so the listener never outlives this object.
    playback_->listenToPlayer([this] { announce(); });
}

void PlaybackWatchers::announce() {
    std::lock_guard lock(mutex_);
    if (stopped_ || !anyoneWatchingLocked()) {
        return;
    }
    const auto now = timing_.clock();
    if (now >= burstEnds_) {
        burstEnds_ = now + timing_.announcementBurst;
        requestReadingLocked();
        return;
    }
    if (!std::exchange(readingAfterBurst_, true)) {
        playback_->queue().post([weak = weak_from_this(), after = burstEnds_ - now] {
            if (const auto self = weak.lock()) {
                self->readAfterBurst(after);
            }
        });
    }
}

void PlaybackWatchers::readAfterBurst(std::chrono::steady_clock::duration after) {
    afterBurst_->set(
        std::chrono::ceil<std::chrono::milliseconds>(after), [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                std::lock_guard lock(self->mutex_);
                self->readingAfterBurst_ = false;
                if (!self->stopped_ && self->anyoneWatchingLocked()) {
                    self->burstEnds_ = self->timing_.clock() + self->timing_.announcementBurst;
                    self->requestReadingLocked();
                }
            }
        });
}

PlaybackWatchers::Watcher PlaybackWatchers::newWatcherLocked(Delivery delivery) {
    // A reading that has not started yet starts after this call, so the watcher may take it.
    const PlaybackService::ReadingNumber first = requestReadingLocked();
    return Watcher{.delivery = std::make_shared<const Delivery>(std::move(delivery)),
                   .firstReading = first};
}

void PlaybackWatchers::watchWindow(Delivery delivery) {
    std::lock_guard lock(mutex_);
    if (stopped_ || window_) {
        return;
    }
    window_ = newWatcherLocked(std::move(delivery));
}

void PlaybackWatchers::unwatchWindow() {
    bool nobodyLeft = false;
    {
        std::lock_guard lock(mutex_);
        nobodyLeft = window_.has_value() && streams_.empty();
        window_.reset();
    }
    if (nobodyLeft) {
        callOffConfirmingLater();
    }
}

bool PlaybackWatchers::watchingWindow() const {
    std::lock_guard lock(mutex_);
    return window_.has_value();
}

PlaybackWatchers::StreamId PlaybackWatchers::watchStream(Delivery delivery) {
    std::lock_guard lock(mutex_);
    const StreamId stream = ++lastStream_;
    if (stopped_) {
        return stream;
    }
    streams_.emplace(stream, newWatcherLocked(std::move(delivery)));
    return stream;
}

void PlaybackWatchers::unwatchStream(StreamId stream) {
    bool nobodyLeft = false;
    {
        std::lock_guard lock(mutex_);
        nobodyLeft = streams_.erase(stream) == 1 && !anyoneWatchingLocked();
    }
    if (nobodyLeft) {
        callOffConfirmingLater();
    }
}

std::size_t PlaybackWatchers::openStreams() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

void PlaybackWatchers::stop() {
    // Not under the lock: a listener call in progress takes it, and replacing the listener waits
    // for that call.
    playback_->listenToPlayer({});
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        window_.reset();
        streams_.clear();
    }
    callOffConfirmingLater();
}

void PlaybackWatchers::callOffConfirmingLater() {
    playback_->queue().post([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->callOffConfirming();
        }
    });
}

PlaybackService::ReadingNumber PlaybackWatchers::requestReadingLocked() {
    if (requested_ > playback_->readingsStarted()) {
        return requested_;  // still waiting to start: this request rides on it
    }
    // The completion must not keep the watchers alive: they may be gone by the time it runs.
    requested_ = playback_->getPlayback([weak = weak_from_this()](const PlaybackReading& reading) {
        if (const auto self = weak.lock()) {
            self->deliver(reading);
        }
    });
    return requested_;
}

void PlaybackWatchers::deliver(const PlaybackReading& reading) {
    // Inside a completion the readings started so far end with the one that answers it.
    const PlaybackService::ReadingNumber thisReading = playback_->readingsStarted();
    std::vector<std::shared_ptr<const Delivery>> deliveries;
    bool watched = false;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        const auto take = [&](const Watcher& watcher) {
            if (watcher.firstReading <= thisReading) {
                deliveries.push_back(watcher.delivery);
            }
        };
        if (window_) {
            take(*window_);
        }
        for (const auto& [stream, watcher] : streams_) {
            take(watcher);
        }
        watched = anyoneWatchingLocked();
    }
    for (const auto& delivery : deliveries) {
        try {
            (*delivery)(reading);
        } catch (...) {
            // That watcher's trouble; the others still get the reading.
        }
    }
    if (watched) {
        confirmLater();
    }
}

void PlaybackWatchers::confirmLater() {
    // Counted from the latest reading the watchers got: an announced change puts it off.
    confirming_->set(timing_.confirmingInterval, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            if (!self->stopped_ && self->anyoneWatchingLocked()) {
                self->requestReadingLocked();
            }
        }
    });
}

void PlaybackWatchers::callOffConfirming() {
    std::lock_guard lock(mutex_);
    if (stopped_ || !anyoneWatchingLocked()) {
        confirming_->callOff();
    }
    if (stopped_) {
        afterBurst_->callOff();
    }
}

}  // namespace hummingtide
