// Runs the helper's local server alone, so that load generators can measure it:
//   hummingtide-bench-server [PORT]
// Reads the platform's player and hears its announcements, as the helper does, so that event
// streams follow the player. Prints "ready PORT" once it listens; ends on SIGINT or SIGTERM.

#include "platform/open_file_limit.h"
#include "platform/player_announcements.h"
#include "playback/playback_service.h"
#include "playback/playback_watchers.h"
#include "server/local_playback_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

int main(int argc, char** argv) {
    const auto port =
        static_cast<std::uint16_t>(argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 18375);

    hummingtide::raiseOpenFileLimit();

    // Blocked before any thread starts, so that every thread leaves them to sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Reads the environment: before any thread exists.
    hummingtide::PlayerAccess player = hummingtide::makePlatformPlayerAccess();

    try {
        const auto watchers = hummingtide::PlaybackWatchers::create(
            hummingtide::PlaybackService::create(std::move(player.makeQuery)),
            std::move(player.announcements));
        hummingtide::LocalPlaybackServer server(watchers, port);
        server.start();
        std::printf("ready %u\n", unsigned(server.port()));
        std::fflush(stdout);
        int received = 0;
        sigwait(&stopSignals, &received);
        server.cancel();
        watchers->stop();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "hummingtide-bench-server: %s\n", error.what());
        return 1;
    }
    return 0;
}
