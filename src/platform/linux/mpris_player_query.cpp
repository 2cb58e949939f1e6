#include "platform/player_query.h"

namespace hummingtide {

// Placeholder until the MPRIS query lands: no query can be made, so every reading gives no
// snapshot.
std::unique_ptr<PlayerQuery> makePlatformPlayerQuery() { return nullptr; }

}  // namespace hummingtide
