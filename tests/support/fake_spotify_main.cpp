// hummingtide-fake-spotify: a stand-in Spotify player on the session bus for scripts (benchmarks,
// the browser test, demos). See README.md beside this file.

#include "support/fake_spotify_player.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iostream>
#include <string>

namespace {

using hummingtide::testing::FakeSpotifyPlayer;
using hummingtide::testing::MprisMetadata;
using hummingtide::testing::spotifyTrackMetadata;

struct Options {
    double cycleSeconds = 0.0;
    bool paused = false;
};

void printUsage(std::ostream& out) {
    out << "usage: hummingtide-fake-spotify [--cycle SECONDS] [--paused]\n"
           "  --cycle SECONDS  advance to the next track every SECONDS (0, the default: never)\n"
           "  --paused         start paused instead of playing\n";
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--cycle" && i + 1 < argc) {
            char* end = nullptr;
            options.cycleSeconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(options.cycleSeconds >= 0.0)) {
                std::cerr << "hummingtide-fake-spotify: --cycle needs a number of seconds >= 0\n";
                std::exit(2);
            }
        } else if (argument == "--paused") {
            options.paused = true;
        } else if (argument == "--help" || argument == "-h") {
            printUsage(std::cout);
            std::exit(0);
        } else {
            printUsage(std::cerr);
            std::exit(2);
        }
    }
    return options;
}

// A few tracks in the shapes the real client sends: object-path and text track ids, unsigned and
// signed lengths, a podcast episode with the artist list [""], and text beyond ASCII.
std::vector<MprisMetadata> builtInPlaylist() {
    std::vector<MprisMetadata> playlist;
    playlist.push_back(spotifyTrackMetadata("3n3Ppam7vgaVa1iaRUc9Lp", "Mr. Brightside",
                                            {"The Killers"}, "Hot Fuss", 222'075'000));
    playlist.push_back(spotifyTrackMetadata("6eTGxxQxiTFE6LfZHC33Wm", "Hoppípolla", {"Sigur Rós"},
                                            "Takk...", 268'360'000));
    MprisMetadata duet = spotifyTrackMetadata("0VjIjW4GlUZAMYd2vXMi3b", "Under Pressure",
                                              {"Queen", "David Bowie"}, "Hot Space", 248'440'000);
    duet["mpris:trackid"] = sdbus::Variant(std::string("spotify:track:0VjIjW4GlUZAMYd2vXMi3b"));
    duet["mpris:length"] = sdbus::Variant(std::int64_t{248'440'000});
    playlist.push_back(std::move(duet));
    MprisMetadata episode = spotifyTrackMetadata("4rOoJ6Egrf8K2IrywzwOMk", "Episode 12: Tides",
                                                 {""}, "Harbour Talk", 3'125'000'000);
    episode["mpris:trackid"] =
        sdbus::Variant(sdbus::ObjectPath("/com/spotify/episode/4rOoJ6Egrf8K2IrywzwOMk"));
    playlist.push_back(std::move(episode));
    return playlist;
}

timespec toTimespec(double seconds) {
    timespec result{};
    result.tv_sec = static_cast<time_t>(seconds);
    result.tv_nsec = static_cast<long>((seconds - static_cast<double>(result.tv_sec)) * 1e9);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);

    // Blocked before any thread starts, so that only sigtimedwait() below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        FakeSpotifyPlayer player;
        player.setPlaylist(builtInPlaylist());
        player.setPositionAdvances(true);
        player.setPlaybackStatus(options.paused ? "Paused" : "Playing");
        player.launch();
        std::cout << "ready" << std::endl;

        const timespec cycle = toTimespec(options.cycleSeconds);
        const bool cycling = options.cycleSeconds > 0.0;
        for (;;) {
            const int signal = cycling ? sigtimedwait(&stopSignals, nullptr, &cycle)
                                       : sigwaitinfo(&stopSignals, nullptr);
            if (signal > 0) {
                break;
            }
            if (signal < 0 && errno == EAGAIN) {
                player.next();
            }
        }
        player.quit();
    } catch (const std::exception& error) {
        std::cerr << "hummingtide-fake-spotify: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
