// Runs the helper's local server alone, so that load generators can measure it:
//   hummingtide-bench-server [PORT]
// Prints "ready PORT" once it listens; ends on SIGINT or SIGTERM.

#include "platform/open_file_limit.h"
#include "platform/player_query.h"
#include "playback/playback_service.h"
#include "server/local_playback_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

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

    try {
        hummingtide::LocalPlaybackServer server(
            hummingtide::PlaybackService::create(hummingtide::makePlatformPlayerQuery), port);
        server.start();
        std::printf("ready %u\n", unsigned(server.port()));
        std::fflush(stdout);
        int received = 0;
        sigwait(&stopSignals, &received);
        server.cancel();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "hummingtide-bench-server: %s\n", error.what());
        return 1;
    }
    return 0;
}
