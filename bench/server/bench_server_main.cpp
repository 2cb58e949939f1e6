// Runs the helper's local server alone, so that load generators can measure it:
//   hummingtide-bench-server [PORT]
// Reads the platform's player and hears its announcements, as the helper does, so that event
// streams follow the player. Prints "ready PORT" once it listens; ends on SIGINT or SIGTERM.

#include "core/helper_core.h"
#include "platform/open_file_limit.h"
#include "platform/system.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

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
    hummingtide::HelperCore core(hummingtide::makeSystem()->playerAccess(), {.port = port});
    if (!core.serve()) {
        std::fprintf(stderr, "hummingtide-bench-server: cannot listen on 127.0.0.1:%u\n",
                     unsigned(port));
        return 1;
    }
    std::printf("ready %u\n", unsigned(core.server()->port()));
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    core.stop();
    return 0;
}
