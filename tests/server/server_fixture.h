#pragma once

#include "loopback_client.h"
#include "playback/playback_service.h"
#include "server/helper_core.h"
#include "server/local_playback_server.h"
#include "support/stand_in_player.h"

#include <gtest/gtest.h>

#include <memory>

namespace hummingtide::testing {

// A started server on a free loopback port, reading a stand-in player through the helper's core.
// The server is made here rather than by the core, so that a test may destroy it early.
class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<LocalPlaybackServer>(core.watchers(), 0, kHeadDeadline);
        server->start();
    }

    void TearDown() override { player.release(); }

    std::uint16_t port() const { return server->port(); }

    StandInPlayer player;
    HelperCore core{player.access(), {.port = 0}};
    std::shared_ptr<PlaybackService> playback = core.watchers()->playback();
    std::unique_ptr<LocalPlaybackServer> server;
};

}  // namespace hummingtide::testing
