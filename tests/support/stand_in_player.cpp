#include "support/stand_in_player.h"

#include <utility>

namespace hummingtide::testing {

struct StandInPlayer::Shared {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::optional<PlayerReply> reply;
    std::deque<Step> steps;
    int failingMakes = 0;
    bool holding = false;
    int made = 0;
    int started = 0;
    int destroyed = 0;
    std::thread::id destroyedOn;
};

class StandInPlayer::Query final : public PlayerQuery {
  public:
    explicit Query(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    ~Query() override {
        std::lock_guard lock(shared_->mutex);
        ++shared_->destroyed;
        shared_->destroyedOn = std::this_thread::get_id();
    }

    std::optional<PlayerReply> execute() override {
        std::unique_lock lock(shared_->mutex);
        ++shared_->started;
        shared_->changed.notify_all();
        shared_->changed.wait(lock, [this] { return !shared_->holding; });
        if (shared_->steps.empty()) {
            return shared_->reply;
        }
        Step step = std::move(shared_->steps.front());
        shared_->steps.pop_front();
        lock.unlock();
        return step();
    }

  private:
    std::shared_ptr<Shared> shared_;
};

PlayerReply trackReply(const StandInTrack& track) {
    const auto text = [](const std::string& value) { return ReplyItem{.text = value}; };
    const auto number = [](double value) {
        return ReplyItem{.text = std::nullopt, .number = value};
    };
    return {text(track.id),
            text(track.name),
            text(track.artists),
            text(track.album),
            number(track.durationMs),
            number(track.positionSeconds),
            ReplyItem{.text = std::nullopt, .number = 0.0, .flag = track.playing}};
}

StandInPlayer::StandInPlayer() : shared_(std::make_shared<Shared>()) {}

PlayerQueryFactory StandInPlayer::factory() const {
    return [shared = shared_]() -> std::unique_ptr<PlayerQuery> {
        std::lock_guard lock(shared->mutex);
        ++shared->made;
        if (shared->failingMakes > 0) {
            --shared->failingMakes;
            return nullptr;
        }
        return std::make_unique<Query>(shared);
    };
}

void StandInPlayer::answerWith(std::optional<PlayerReply> reply) {
    std::lock_guard lock(shared_->mutex);
    shared_->reply = std::move(reply);
}

void StandInPlayer::answerInTurn(std::deque<Step> steps) {
    std::lock_guard lock(shared_->mutex);
    shared_->steps = std::move(steps);
}

void StandInPlayer::failNextMakes(int count) {
    std::lock_guard lock(shared_->mutex);
    shared_->failingMakes = count;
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

int StandInPlayer::readings() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->started;
}

int StandInPlayer::queriesMade() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->made;
}

int StandInPlayer::queriesDestroyed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->destroyed;
}

std::thread::id StandInPlayer::lastDestroyedOn() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->destroyedOn;
}

bool StandInPlayer::waitForReadings(int count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, limit, [&] { return shared_->started >= count; });
}

}  // namespace hummingtide::testing
