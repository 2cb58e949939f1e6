#include "platform/linux/announcement_relay.h"
#include "platform/linux/mpris_player_query.h"
#include "platform/player_announcements.h"

#include <memory>

namespace hummingtide {

// The query hears the player's signals on its own connection and passes them through the relay.
PlayerAccess makePlatformPlayerAccess() {
    auto relay = std::make_shared<AnnouncementRelay>();
    return PlayerAccess{.makeQuery = [relay]() -> std::unique_ptr<PlayerQuery> {
                            return MprisPlayerQuery::open(MprisPlayerQuery::kCallTimeLimit,
                                                          [relay] { relay->announce(); });
                        },
                        .announcements = relayedAnnouncements(relay)};
}

}  // namespace hummingtide
