#include "fake_player.h"

namespace hummingtide::testing {

class FakePlayer::Query : public PlayerQuery {
  public:
    explicit Query(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::optional<PlayerReply> execute() override {
        std::unique_lock lock(shared_->mutex);
        ++shared_->started;
        shared_->changed.notify_all();
        shared_->changed.wait(lock, [this] { return !shared_->holding; });
        return shared_->reply;
    }

  private:
    std::shared_ptr<Shared> shared_;
};

FakePlayer::FakePlayer() : shared_(std::make_shared<Shared>()) {}

PlayerQueryFactory FakePlayer::factory() const {
    return [shared = shared_] { return std::make_unique<Query>(shared); };
}

void FakePlayer::answerWith(std::optional<PlayerReply> reply) {
    std::lock_guard lock(shared_->mutex);
    shared_->reply = std::move(reply);
}

int FakePlayer::readings() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->started;
}

void FakePlayer::hold() {
    std::lock_guard lock(shared_->mutex);
    shared_->holding = true;
}

void FakePlayer::release() {
    std::lock_guard lock(shared_->mutex);
    shared_->holding = false;
    shared_->changed.notify_all();
}

bool FakePlayer::waitForReadings(int count, std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, limit, [&] { return shared_->started >= count; });
}

PlayerReply trackReply(const std::string& id, const std::string& name, const std::string& artists,
                       const std::string& album, double durationMs, double positionSeconds,
                       bool playing) {
    const auto text = [](const std::string& value) { return ReplyItem{value, 0.0, false}; };
    return {text(id),
            text(name),
            text(artists),
            text(album),
            ReplyItem{std::nullopt, durationMs, false},
            ReplyItem{std::nullopt, positionSeconds, false},
            ReplyItem{std::nullopt, 0.0, playing}};
}

}  // namespace hummingtide::testing
