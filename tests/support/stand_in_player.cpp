#include "support/stand_in_player.h"

#include "common/listener_slot.h"

#include <utility>

namespace hummingtide::testing {

struct StandInPlayer::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    PlayerAnswer answer = PlayerAnswer::none(NoPlaybackReason::notRunning);
    std::deque<Step> steps;
    bool holding = false;
    bool listening = false;
    int started = 0;
    int attached = 0;
    int rechecks = 0;
    int startedAtRecheck = 0;
    int destroyed = 0;
    std::thread::id destroyedOn;
    // Its own lock: a listener may read the player, and replacing it waits for a call.
    ListenerSlot listeners;
};

class StandInPlayer::Access final : public PlayerAccess {
  public:
    explicit Access(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    ~Access() override {
        std::lock_guard lock(shared_->mutex);
        ++shared_->destroyed;
        shared_->destroyedOn = std::this_thread::get_id();
    }

    PlayerAnswer read() override {
        std::unique_lock lock(shared_->mutex);
        ++shared_->started;
        shared_->changed.notify_all();
        shared_->changed.wait(lock, [this] { return !shared_->holding; });
        if (shared_->steps.empty()) {
            return shared_->answer;
        }
        Step step = std::move(shared_->steps.front());
        shared_->steps.pop_front();
        lock.unlock();
        return step();
    }

    void attachToLoop(asio::io_context& /*loop*/) override {
        std::lock_guard lock(shared_->mutex);
        ++shared_->attached;
    }

    void userMayHaveChangedPermissions() override {
        std::lock_guard lock(shared_->mutex);
        ++shared_->rechecks;
        shared_->startedAtRecheck = shared_->started;
    }

    void listen(Listener listener) override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->listening = static_cast<bool>(listener);
        }
        shared_->listeners.set(std::move(listener));
    }

  private:
    std::shared_ptr<Shared> shared_;
};

PlayerReply trackReply(const StandInTrack& track) {
    return PlayerReply{.trackId = track.id,
                       .name = track.name,
                       .artists = track.artists,
                       .album = track.album,
                       .durationMs = track.durationMs,
                       .positionSeconds = track.positionSeconds,
                       .playing = track.playing,
                       .artUrl = std::nullopt};
}

StandInPlayer::StandInPlayer() : shared_(std::make_shared<Shared>()) {}

std::unique_ptr<PlayerAccess> StandInPlayer::access() const {
    return std::make_unique<Access>(shared_);
}

void StandInPlayer::answerWith(PlayerAnswer answer) {
    std::lock_guard lock(shared_->mutex);
    shared_->answer = std::move(answer);
}

void StandInPlayer::answerInTurn(std::deque<Step> steps) {
    std::lock_guard lock(shared_->mutex);
    shared_->steps = std::move(steps);
}

void StandInPlayer::hold() {
    std::lock_guard lock(shared_->mutex);
    shared_->holding = true;
}

void StandInPlayer::release() {
    std::lock_guard lock(shared_->mutex);
    shared_->holding = false;
    shared_->changed.notify_all();
}

void StandInPlayer::announce() const {
    shared_->listeners.call();
}

bool StandInPlayer::listening() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->listening;
}

int StandInPlayer::readings() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->started;
}

int StandInPlayer::permissionRechecks() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->rechecks;
}

int StandInPlayer::readingsAtLastRecheck() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->startedAtRecheck;
}

int StandInPlayer::attachments() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->attached;
}

int StandInPlayer::accessesDestroyed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->destroyed;
}

std::thread::id StandInPlayer::lastDestroyedOn() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->destroyedOn;
}

bool StandInPlayer::readingsStartedWithin(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, limit, [&] { return shared_->started >= count; });
}

}  // namespace hummingtide::testing
