#pragma once

#include "core/helper_core.h"
#include "loopback_client.h"
#include "playback/playback_service.h"
#include "server/local_playback_server.h"
#include "support/stand_in_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace hummingtide::testing {

// A started server on a free loopback port, reading a stand-in player, assembled as the helper
// assembles it. A test that needs the server gone destroys the whole core.
class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(core->serve()); }

    void TearDown() override { player.release(); }

    std::uint16_t port() { return core->server()->port(); }

    StandInPlayer player;
    std::optional<HelperCore> core{std::in_place, player.access(), CoreSettings{.port = 0}};
    std::shared_ptr<PlaybackService> playback = core->watchers()->playback();
};

}  // namespace hummingtide::testing
