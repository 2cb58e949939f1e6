// What the event stream costs and how fast it follows the player, in one run:
//   hummingtide-bench-stream SERVER [IDLE_SECONDS] [ROUNDS]
// SERVER is hummingtide-bench-server. The run starts a private session bus and the stand-in player
// (playing, its position moving on), then the server on 127.0.0.1:18377 reading that player, and
// measures:
//   1. announced changes: ROUNDS (20) times, the player steps to the next track (announcing it as
//      Spotify does) and the time until the stream's event for it is read off the socket;
//   2. the idle cost: IDLE_SECONDS (60) with no stream open, then as long with one stream open and
//      nothing changing: the player's readings, the events sent, and the server's wake-ups
//      (voluntary context switches of all its threads: each a sleep that ended) and CPU time;
//   3. unannounced seeks: the player seeks without a word (as Spotify on Linux does), 3 times, and
//      the time until the stream's event shows the new position.

#include "support/fake_spotify_player.h"
#include "support/private_session_bus.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using hummingtide::testing::FakeSpotifyPlayer;

constexpr std::uint16_t kPort = 18377;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The server as a child process; ended with SIGTERM when this goes.
class ServerProcess {
  public:
    explicit ServerProcess(const std::string& executable) {
        int output[2];
        if (::pipe(output) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::string port = std::to_string(kPort);
        char* const argv[] = {const_cast<char*>(executable.c_str()),
                              const_cast<char*>(port.c_str()), nullptr};
        if (posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv, environ) != 0) {
            throw std::runtime_error("cannot start " + executable);
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        std::string printed;
        char buffer[256];
        for (ssize_t n; printed.find('\n') == std::string::npos &&
                        (n = ::read(output[0], buffer, sizeof buffer)) > 0;) {
            printed.append(buffer, std::size_t(n));
        }
        ::close(output[0]);
        if (!printed.starts_with("ready")) {
            throw std::runtime_error("the server did not start: " + printed);
        }
    }
    ~ServerProcess() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// Context switches of all the process's threads, and its CPU time in clock ticks.
struct ProcessCounters {
    std::uint64_t wakeUps = 0;
    std::uint64_t cpuTicks = 0;
};

ProcessCounters countersOf(pid_t pid) {
    ProcessCounters counters;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            // Only the switches a thread asked for by waiting: one that was preempted while busy
            // was not woken from a sleep.
            if (line.starts_with("voluntary_ctxt_switches:")) {
                counters.wakeUps += std::stoull(line.substr(line.find(':') + 1));
            }
        }
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) {  // utime, stime
            counters.cpuTicks += std::stoull(field);
        }
    }
    return counters;
}

// A client of GET /playback/events on a plain socket.
class StreamClient {
  public:
    StreamClient() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot connect to the server");
        }
        const std::string request = "GET /playback/events HTTP/1.1\r\nHost: 127.0.0.1:8375\r\n\r\n";
        ::send(socket_, request.data(), request.size(), MSG_NOSIGNAL);
        if (!nextBlock(5s)) {  // the head and the retry line
            throw std::runtime_error("the stream did not open");
        }
    }
    ~StreamClient() { ::close(socket_); }

    // The next event's data, or nothing when none comes within `limit`.
    std::optional<std::string> nextEvent(std::chrono::milliseconds limit) {
        const std::optional<std::string> block = nextBlock(limit);
        if (!block) {
            return std::nullopt;
        }
        const auto data = block->find("data: ");
        return data == std::string::npos ? std::string() : block->substr(data + 6);
    }

  private:
    std::optional<std::string> nextBlock(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (const auto end = received_.find("\n\n"); end != std::string::npos) {
                std::string block = received_.substr(0, end);
                received_.erase(0, end + 2);
                return block;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd readable{socket_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&readable, 1, int(left.count())) <= 0) {
                return std::nullopt;
            }
            char buffer[4096];
            const ssize_t count = ::recv(socket_, buffer, sizeof buffer, 0);
            if (count <= 0) {
                throw std::runtime_error("the stream ended");
            }
            received_.append(buffer, std::size_t(count));
        }
    }

    int socket_;
    std::string received_;
};

std::int64_t progressIn(const std::string& data) {
    const auto at = data.find("\"progressMs\":");
    return at == std::string::npos ? -1 : std::stoll(data.substr(at + 13));
}

void printDurations(const char* what, std::vector<double> values, const char* goal) {
    std::sort(values.begin(), values.end());
    std::printf("%-28s median %8.2f ms   p90 %8.2f ms   max %8.2f ms   (n=%zu, goal: %s)\n", what,
                values[values.size() / 2], values[values.size() * 9 / 10], values.back(),
                values.size(), goal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SERVER [IDLE_SECONDS] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 20;

    hummingtide::testing::PrivateSessionBus bus;
    FakeSpotifyPlayer player;
    std::vector<hummingtide::testing::MprisMetadata> playlist;
    for (const char* id :
         {"1111111111111111111111", "2222222222222222222222", "3333333333333333333333"}) {
        playlist.push_back(hummingtide::testing::spotifyTrackMetadata(
            id, std::string("Track ") + id[0], {"Band"}, "Album", 300'000'000));
    }
    player.setPlaylist(playlist);
    player.setPositionAdvances(true);
    player.setPlaybackStatus("Playing");
    player.launch();

    ServerProcess server(argv[1]);

    // 1. Announced changes.
    {
        StreamClient stream;
        if (!stream.nextEvent(5s)) {
            throw std::runtime_error("no first event");
        }
        std::vector<double> latencies;
        for (int round = 0; round < rounds; ++round) {
            std::this_thread::sleep_for(200ms);
            const auto announced = Clock::now();
            player.next();
            if (!stream.nextEvent(5s)) {
                throw std::runtime_error("an announced change brought no event");
            }
            latencies.push_back(milliseconds(Clock::now() - announced));
        }
        printDurations("announced change -> event", latencies, "median <= 10 ms");
    }

    // 2. The idle cost, without a stream and with one.
    std::printf("%-28s %10s %8s %10s %10s\n", "idle, nothing changing", "readings", "events",
                "wake-ups", "cpu ms");
    for (const bool withStream : {false, true}) {
        std::this_thread::sleep_for(1s);  // the last stream's close has settled
        std::optional<StreamClient> stream;
        if (withStream) {
            stream.emplace();
            stream->nextEvent(5s);  // its first event, from the reading it asked for
        }
        const int readsBefore = player.metadataReads();
        const ProcessCounters before = countersOf(server.pid());
        int events = 0;
        const auto end = Clock::now() + std::chrono::seconds(idleSeconds);
        while (Clock::now() < end) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (stream) {
                events += stream->nextEvent(left) ? 1 : 0;
            } else {
                std::this_thread::sleep_for(left);
            }
        }
        const ProcessCounters after = countersOf(server.pid());
        std::printf(
            "%-28s %10d %8d %10llu %10.0f\n", withStream ? "  one stream open" : "  no stream",
            player.metadataReads() - readsBefore, events,
            static_cast<unsigned long long>(after.wakeUps - before.wakeUps),
            1000.0 * double(after.cpuTicks - before.cpuTicks) / double(sysconf(_SC_CLK_TCK)));
    }
    std::printf("  (goal with one stream: readings <= %d in %d s)\n", idleSeconds / 5 + 1,
                idleSeconds);

    // 3. Unannounced seeks.
    {
        StreamClient stream;
        stream.nextEvent(5s);
        player.setAnnouncing(false);
        std::vector<double> delays;
        for (int seek = 0; seek < 3; ++seek) {
            std::this_thread::sleep_for(1s);
            const std::int64_t target = 60'000 * (seek + 1);
            const auto seeked = Clock::now();
            player.setPositionUs(target * 1000);
            for (;;) {
                const std::optional<std::string> event = stream.nextEvent(10s);
                if (!event) {
                    throw std::runtime_error("an unannounced seek brought no event");
                }
                if (std::abs(progressIn(*event) - target) < 5'000) {
                    break;
                }
            }
            delays.push_back(milliseconds(Clock::now() - seeked));
        }
        player.setAnnouncing(true);
        printDurations("unannounced seek -> event", delays, "max <= 6000 ms");
    }
    return 0;
}
