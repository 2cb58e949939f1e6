// hummingtide-fake-spotify: a stand-in Spotify player on the session bus for scripts (benchmarks,
// the browser test, demos). See README.md beside this file.

#include "support/fake_spotify_player.h"
#include "support/private_session_bus.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace {

using hummingtide::testing::FakeSpotifyPlayer;
using hummingtide::testing::MprisMetadata;
using hummingtide::testing::PrivateSessionBus;
using hummingtide::testing::spotifyTrackMetadata;

struct Options {
    double cycleSeconds = 0.0;
    bool paused = false;
    bool privateBus = false;
    bool report = false;
    bool states = false;
    std::string coverBase;  // empty: covers at Spotify's image server, as the real client sends
};

void printUsage(std::ostream& out) {
    out << "usage: hummingtide-fake-spotify [--private-bus] [--cycle SECONDS] [--paused]\n"
           "                                [--cover-base URL] [--report]\n"
           "  --private-bus     start a private session bus of its own, print its address as the\n"
           "                    first line, and stop it on exit (otherwise: the session bus)\n"
           "  --cycle SECONDS   advance to the next track every SECONDS (0, the default: never)\n"
           "  --paused          start paused instead of playing\n"
           "  --cover-base URL  the tracks with a cover give URL followed by <track id>.svg as\n"
           "                    their cover address (default: Spotify's image server)\n"
           "  --report          print \"read T\" for every reading of the track and \"changed T\"\n"
           "                    for every change of track (T: CLOCK_MONOTONIC in nanoseconds)\n"
           "  --states          read states to show from standard input, one name a line, and\n"
           "                    print \"state NAME\" once each is shown: track, episode, ad,\n"
           "                    ad-untitled, ad-no-title, local, nothing, not-running, frozen,\n"
           "                    unreadable\n"
           "SIGUSR1 freezes the player (it answers nothing), SIGUSR2 thaws it.\n";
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
        } else if (argument == "--cover-base" && i + 1 < argc) {
            options.coverBase = argv[++i];
        } else if (argument == "--paused") {
            options.paused = true;
        } else if (argument == "--report") {
            options.report = true;
        } else if (argument == "--states") {
            options.states = true;
        } else if (argument == "--private-bus") {
            options.privateBus = true;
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

// A cover at `coverBase` (see --cover-base) when one is given; Spotify's own address otherwise.
void giveCover(MprisMetadata& track, const std::string& trackId, const std::string& coverBase) {
    if (!coverBase.empty()) {
        track["mpris:artUrl"] = sdbus::Variant(coverBase + trackId + ".svg");
    }
}

// A few tracks in the shapes the real client sends: object-path and text track ids, unsigned and
// signed lengths, a podcast episode with the artist list [""], and text beyond ASCII. Every other
// track has a cover, starting with the first, so that one step goes from a track with a cover to
// one without, or back.
std::vector<MprisMetadata> builtInPlaylist(const std::string& coverBase) {
    std::vector<MprisMetadata> playlist;
    MprisMetadata opener = spotifyTrackMetadata("3n3Ppam7vgaVa1iaRUc9Lp", "Mr. Brightside",
                                                {"The Killers"}, "Hot Fuss", 222'075'000);
    giveCover(opener, "3n3Ppam7vgaVa1iaRUc9Lp", coverBase);
    playlist.push_back(std::move(opener));
    MprisMetadata uncovered = spotifyTrackMetadata("6eTGxxQxiTFE6LfZHC33Wm", "Hoppípolla",
                                                   {"Sigur Rós"}, "Takk...", 268'360'000);
    uncovered.erase("mpris:artUrl");
    playlist.push_back(std::move(uncovered));
    MprisMetadata duet = spotifyTrackMetadata("0VjIjW4GlUZAMYd2vXMi3b", "Under Pressure",
                                              {"Queen", "David Bowie"}, "Hot Space", 248'440'000);
    duet["mpris:trackid"] = sdbus::Variant(std::string("spotify:track:0VjIjW4GlUZAMYd2vXMi3b"));
    duet["mpris:length"] = sdbus::Variant(std::int64_t{248'440'000});
    giveCover(duet, "0VjIjW4GlUZAMYd2vXMi3b", coverBase);
    playlist.push_back(std::move(duet));
    MprisMetadata episode = spotifyTrackMetadata("4rOoJ6Egrf8K2IrywzwOMk", "Episode 12: Tides",
                                                 {""}, "Harbour Talk", 3'125'000'000);
    episode["mpris:trackid"] =
        sdbus::Variant(sdbus::ObjectPath("/com/spotify/episode/4rOoJ6Egrf8K2IrywzwOMk"));
    episode.erase("mpris:artUrl");
    playlist.push_back(std::move(episode));
    return playlist;
}

// Reads --states from standard input on a thread of its own until the input ends or the player
// is about to go; `stopping` is set under `mutex` before it goes.
struct StateReader {
    std::mutex mutex;
    bool stopping = false;
    bool running = true;  // the player holds Spotify's bus name
};

// What --states shows: the items as the real client sends them (an ad's id as text, a title
// left out altogether by some clients), and the ways it fails. False for an unknown name.
bool showState(FakeSpotifyPlayer& player, StateReader& reader, const std::string& name) {
    MprisMetadata metadata;
    if (name == "track") {
        metadata = spotifyTrackMetadata("3n3Ppam7vgaVa1iaRUc9Lp", "Mr. Brightside", {"The Killers"},
                                        "Hot Fuss", 222'075'000);
    } else if (name == "episode") {
        metadata = spotifyTrackMetadata("4rOoJ6Egrf8K2IrywzwOMk", "Episode 12: Tides", {""},
                                        "Harbour Talk", 3'125'000'000);
        metadata["mpris:trackid"] =
            sdbus::Variant(sdbus::ObjectPath("/com/spotify/episode/4rOoJ6Egrf8K2IrywzwOMk"));
        metadata.erase("mpris:artUrl");
    } else if (name == "ad" || name == "ad-untitled" || name == "ad-no-title") {
        metadata = spotifyTrackMetadata("000000012c603a6600000020316a17a1",
                                        name == "ad" ? "Brand" : "", {""}, "", 30'000'000);
        metadata["mpris:trackid"] =
            sdbus::Variant(std::string("spotify:ad:000000012c603a6600000020316a17a1"));
        metadata.erase("mpris:artUrl");
        if (name == "ad-no-title") {
            metadata.erase("xesam:title");
        }
    } else if (name == "local") {
        metadata = spotifyTrackMetadata("0", "Demo", {"Me"}, "Tapes", 200'000'000);
        metadata["mpris:trackid"] = sdbus::Variant(std::string("spotify:local:Me:Tapes:Demo:200"));
        metadata.erase("mpris:artUrl");
    } else if (name != "nothing" && name != "not-running" && name != "frozen" &&
               name != "unreadable") {
        return false;
    }
    player.setHolding(name == "frozen");
    player.setFailing(name == "unreadable");
    if (name == "not-running") {
        if (std::exchange(reader.running, false)) {
            player.quit();
        }
        return true;
    }
    if (name != "frozen" && name != "unreadable") {
        player.setMetadata(metadata);
    }
    if (!std::exchange(reader.running, true)) {
        player.launch();
    }
    return true;
}

// One line of --report; called from the player's event-loop thread and the main thread.
class Reporter {
  public:
    explicit Reporter(bool enabled) : enabled_(enabled) {}

    static long long now() {
        timespec clock{};
        clock_gettime(CLOCK_MONOTONIC, &clock);
        return static_cast<long long>(clock.tv_sec) * 1'000'000'000LL + clock.tv_nsec;
    }

    void line(const char* event, long long at = now()) {
        if (!enabled_) {
            return;
        }
        std::lock_guard lock(mutex_);
        std::cout << event << ' ' << at << std::endl;
    }

  private:
    bool enabled_;
    std::mutex mutex_;
};

timespec toTimespec(double seconds) {
    timespec result{};
    result.tv_sec = static_cast<time_t>(seconds);
    result.tv_nsec = static_cast<long>((seconds - static_cast<double>(result.tv_sec)) * 1e9);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);

    try {
        // Started before the signals below are blocked, since the daemon would inherit the mask and
        // ignore its own SIGTERM; declared first so that it outlives the player on it.
        std::optional<PrivateSessionBus> bus;
        if (options.privateBus) {
            bus.emplace();
            std::cout << bus->address() << std::endl;
        }

        // Blocked before any thread starts, so that only sigtimedwait() below sees them.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGHUP);
        sigaddset(&stopSignals, SIGUSR1);
        sigaddset(&stopSignals, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

        Reporter reporter(options.report);
        FakeSpotifyPlayer player;
        player.setReadListener([&reporter] { reporter.line("read"); });
        player.setPlaylist(builtInPlaylist(options.coverBase));
        player.setPositionAdvances(true);
        player.setPlaybackStatus(options.paused ? "Paused" : "Playing");
        player.launch();
        std::cout << "ready" << std::endl;

        const auto states = std::make_shared<StateReader>();
        if (options.states) {
            // Detached: it may wait for input for as long as the process lives.
            std::thread([states, &player] {
                std::string name;
                while (std::getline(std::cin, name)) {
                    std::lock_guard lock(states->mutex);
                    if (states->stopping) {
                        return;
                    }
                    try {
                        const bool shown = showState(player, *states, name);
                        std::cout << (shown ? "state " : "unknown state ") << name << std::endl;
                    } catch (const std::exception& error) {
                        std::cout << "failed state " << name << ": " << error.what() << std::endl;
                    }
                }
            }).detach();
        }

        const timespec cycle = toTimespec(options.cycleSeconds);
        const bool cycling = options.cycleSeconds > 0.0;
        for (;;) {
            const int signal = cycling ? sigtimedwait(&stopSignals, nullptr, &cycle)
                                       : sigwaitinfo(&stopSignals, nullptr);
            if (signal == SIGUSR1 || signal == SIGUSR2) {
                player.setHolding(signal == SIGUSR1);
                continue;
            }
            if (signal > 0) {
                break;
            }
            if (signal < 0 && errno == EAGAIN) {
                // Stamped before the change: its announcement may be read before next() returns.
                const long long changedAt = Reporter::now();
                player.next();
                reporter.line("changed", changedAt);
            }
        }
        {
            std::lock_guard lock(states->mutex);
            states->stopping = true;
        }
        player.quit();
    } catch (const std::exception& error) {
        std::cerr << "hummingtide-fake-spotify: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
