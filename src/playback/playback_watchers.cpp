#include "playback/playback_watchers.h"

#include <asio/steady_timer.hpp>

#include <utility>
#include <vector>

namespace hummingtide {

std::shared_ptr<PlaybackWatchers> PlaybackWatchers::create(
    std::shared_ptr<PlaybackService> playback, std::unique_ptr<PlayerAnnouncements> announcements,
    std::chrono::milliseconds confirmingInterval) {
    auto watchers = std::make_shared<PlaybackWatchers>(
        ConstructionKey{}, std::move(playback), std::move(announcements), confirmingInterval);
    watchers->listen();
    return watchers;
}

PlaybackWatchers::PlaybackWatchers(ConstructionKey, std::shared_ptr<PlaybackService> playback,
                                   std::unique_ptr<PlayerAnnouncements> announcements,
                                   std::chrono::milliseconds confirmingInterval)
    : playback_(std::move(playback)),
      confirmingInterval_(confirmingInterval),
      announcements_(std::move(announcements)),
      confirming_(playback_->queue().context()),
      afterBurst_(playback_->queue().context()) {}

PlaybackWatchers::~PlaybackWatchers() {
    // First, so that no announcement arrives half way through. The timer may go from any thread:
    // its handlers and every other use of it run on the playback queue while holding this object,
    // so none runs now, and one still to come finds the object gone.
    announcements_.reset();
}

void PlaybackWatchers::listen() {
    if (announcements_) {
        // The announcements go before this object does, and their destructor waits for a call in
        // progress, so the listener never outlives it.
        announcements_->listen([this] { announce(); });
    }
}

void PlaybackWatchers::announce() {
    std::lock_guard lock(mutex_);
    if (stopped_ || (!window_ && streams_.empty())) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= burstEnds_) {
        burstEnds_ = now + kAnnouncementBurst;
        requestReadingLocked();
        return;
    }
    if (!std::exchange(readingAfterBurst_, true)) {
        playback_->queue().post([weak = weak_from_this(), at = burstEnds_] {
            if (const auto self = weak.lock()) {
                self->readAfterBurst(at);
            }
        });
    }
}

void PlaybackWatchers::readAfterBurst(std::chrono::steady_clock::time_point at) {
    afterBurst_.expires_at(at);
    afterBurst_.async_wait([weak = weak_from_this()](const std::error_code& error) {
        if (error) {
            return;  // called off
        }
        if (const auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            self->readingAfterBurst_ = false;
            if (!self->stopped_ && (self->window_ || !self->streams_.empty())) {
                self->burstEnds_ = std::chrono::steady_clock::now() + kAnnouncementBurst;
                self->requestReadingLocked();
            }
        }
    });
}

void PlaybackWatchers::watchWindow(Delivery delivery) {
    std::lock_guard lock(mutex_);
    if (stopped_) {
        return;
    }
    window_ = Watcher{.delivery = std::make_shared<const Delivery>(std::move(delivery))};
}

void PlaybackWatchers::unwatchWindow() {
    std::lock_guard lock(mutex_);
    window_.reset();
}

PlaybackWatchers::StreamId PlaybackWatchers::watchStream(Delivery delivery) {
    std::lock_guard lock(mutex_);
    const StreamId stream = ++lastStream_;
    if (stopped_) {
        return stream;
    }
    // A reading that has not started yet starts after this call, so the stream may take it.
    const PlaybackService::ReadingNumber first = requestReadingLocked();
    streams_.emplace(stream,
                     Watcher{.delivery = std::make_shared<const Delivery>(std::move(delivery)),
                             .firstReading = first});
    return stream;
}

void PlaybackWatchers::unwatchStream(StreamId stream) {
    bool lastOneGone = false;
    {
        std::lock_guard lock(mutex_);
        lastOneGone = streams_.erase(stream) == 1 && streams_.empty();
    }
    if (lastOneGone) {
        // Nobody left to confirm for: the helper idles without a timer armed.
        playback_->queue().post([weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->callOffConfirming();
            }
        });
    }
}

std::size_t PlaybackWatchers::openStreams() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

void PlaybackWatchers::stop() {
    // Not under the lock: a listener call in progress takes it, and resetting waits for that call.
    announcements_.reset();
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        window_.reset();
        streams_.clear();
    }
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
    requested_ = playback_->getPlayback(
        [weak = weak_from_this()](const std::optional<PlaybackSnapshot>& reading) {
            if (const auto self = weak.lock()) {
                self->deliver(reading);
            }
        });
    return requested_;
}

void PlaybackWatchers::deliver(const std::optional<PlaybackSnapshot>& reading) {
    // Inside a completion the readings started so far end with the one that answers it.
    const PlaybackService::ReadingNumber thisReading = playback_->readingsStarted();
    std::vector<std::shared_ptr<const Delivery>> deliveries;
    bool streamsOpen = false;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        if (window_) {
            deliveries.push_back(window_->delivery);
        }
        for (const auto& [stream, watcher] : streams_) {
            if (watcher.firstReading <= thisReading) {
                deliveries.push_back(watcher.delivery);
            }
        }
        streamsOpen = !streams_.empty();
    }
    for (const auto& delivery : deliveries) {
        try {
            (*delivery)(reading);
        } catch (...) {
            // That watcher's trouble; the others still get the reading.
        }
    }
    if (streamsOpen) {
        confirmLater();
    }
}

void PlaybackWatchers::confirmLater() {
    // Counted from the latest reading the streams got: an announced change puts it off.
    confirming_.expires_after(confirmingInterval_);
    confirming_.async_wait([weak = weak_from_this()](const std::error_code& error) {
        if (error) {
            return;  // put off or called off
        }
        if (const auto self = weak.lock()) {
            std::lock_guard lock(self->mutex_);
            if (!self->stopped_ && !self->streams_.empty()) {
                self->requestReadingLocked();
            }
        }
    });
}

void PlaybackWatchers::callOffConfirming() {
    std::lock_guard lock(mutex_);
    if (stopped_ || streams_.empty()) {
        confirming_.cancel();
    }
    if (stopped_) {
        afterBurst_.cancel();
    }
}

}  // namespace hummingtide
