#include "platform/linux/announcement_relay.h"
#include "platform/linux/bus_connector.h"
#include "platform/linux/mpris_player_query.h"
#include "platform/player_announcements.h"

#include <memory>

namespace hummingtide {

// The query hears the player's signals on its own connection and passes them through the relay.
// The bus's address is read here, once: the queries are made on the playback queue, which must
// not read the environment while the main thread may change it.
PlayerAccess makePlatformPlayerAccess() {
    auto relay = std::make_shared<AnnouncementRelay>();
    return PlayerAccess{.makeQuery = [relay, address = sessionBusAddressFromEnvironment()]()
                            -> std::unique_ptr<PlayerQuery> {
                            if (!address) {
                                return nullptr;
                            }
                            return MprisPlayerQuery::open(*address,
                                                          MprisPlayerQuery::kCallTimeLimit,
                                                          [relay] { relay->announce(); });
                        },
                        .announcements = relayedAnnouncements(relay),
                        // MPRIS has no permission to refuse.
                        .playerRefused = {}};
}

}  // namespace hummingtide
