#pragma once

#include "loopback_client.h"
#include "playback/playback_service.h"
#include "server/local_playback_server.h"
#include "support/stand_in_player.h"

#include <gtest/gtest.h>

#include <memory>

namespace hummingtide::testing {

// A started server on a free loopback port, reading a stand-in player.
class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<LocalPlaybackServer>(playback, 0);
        server->start();
    }

    void TearDown() override { player.release(); }

    std::uint16_t port() const { return server->port(); }

    StandInPlayer player;
    std::shared_ptr<PlaybackService> playback = PlaybackService::create(player.factory());
    std::unique_ptr<LocalPlaybackServer> server;
};

}  // namespace hummingtide::testing
