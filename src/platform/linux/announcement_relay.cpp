#include "platform/linux/announcement_relay.h"

#include <utility>

namespace hummingtide {

void AnnouncementRelay::announce() {
    std::lock_guard lock(mutex_);
    if (listener_) {
        listener_();
    }
}

void AnnouncementRelay::setListener(PlayerAnnouncements::Listener listener) {
    PlayerAnnouncements::Listener replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(listener_, std::move(listener));
    }
    // Let go outside the lock: what the listener holds may take locks of its own.
}

namespace {

class RelayedAnnouncements final : public PlayerAnnouncements {
  public:
    explicit RelayedAnnouncements(std::shared_ptr<AnnouncementRelay> relay)
        : relay_(std::move(relay)) {}
    RelayedAnnouncements(const RelayedAnnouncements&) = delete;
    RelayedAnnouncements& operator=(const RelayedAnnouncements&) = delete;
    ~RelayedAnnouncements() override { relay_->setListener(nullptr); }

    void listen(Listener listener) override { relay_->setListener(std::move(listener)); }

  private:
    std::shared_ptr<AnnouncementRelay> relay_;
};

}  // namespace

std::unique_ptr<PlayerAnnouncements> relayedAnnouncements(
    std::shared_ptr<AnnouncementRelay> relay) {
    return std::make_unique<RelayedAnnouncements>(std::move(relay));
}

}  // namespace hummingtide
