// Latency of GET /playback against what it is made of, measured in one interleaved run:
//   hummingtide-bench-latency PORT [ROUNDS [GOAL]]
// Each round makes one bare MPRIS GetAll round trip (one reused session-bus connection, as the
// helper's query keeps one), one GET /health and one GET /playback, each over a fresh loopback
// connection. Prints the medians and the ratio playback / (GetAll + health), against GOAL when one
// is given (bench/server/run.sh holds the goals). The helper's query
// makes that one GetAll per reading once it knows the player's owner; for the record the run also
// times GetNameOwner + GetAll, the two round trips of a reading that has to look the owner up
// first (the first one, or the first after the player changed hands).

#include "platform/linux/sdbus_compat.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One request over a fresh connection, read until the server closes; returns the status code.
int httpGet(std::uint16_t port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:8375\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        throw std::runtime_error("send failed");
    }
    std::string response;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        response.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return response.size() > 12 ? std::atoi(response.c_str() + 9) : 0;
}

struct Series {
    const char* name;
    std::vector<double> micros;

    double percentile(double p) {
        std::sort(micros.begin(), micros.end());
        return micros[std::min(micros.size() - 1, std::size_t(p * double(micros.size())))];
    }
};

template <typename Work>
void timeOnce(Series& series, Work&& work) {
    const auto start = Clock::now();
    work();
    series.micros.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - start).count());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: hummingtide-bench-latency PORT [ROUNDS [GOAL]]\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10));
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1000;
    const std::string goal = argc > 3 ? std::string(" (goal <= ") + argv[3] + ")" : std::string();

    try {
        auto connection = sdbus::createSessionBusConnection();
        auto player = hummingtide::dbus::createProxy(*connection, "org.mpris.MediaPlayer2.spotify",
                                                     "/org/mpris/MediaPlayer2");
        auto bus = hummingtide::dbus::createProxy(*connection, "org.freedesktop.DBus",
                                                  "/org/freedesktop/DBus");
        const auto getAll = [&] {
            std::map<std::string, sdbus::Variant> properties;
            player->callMethod("GetAll")
                .onInterface("org.freedesktop.DBus.Properties")
                .withArguments(std::string("org.mpris.MediaPlayer2.Player"))
                .storeResultsTo(properties);
            if (properties.empty()) {
                throw std::runtime_error("the player answered no properties");
            }
        };
        const auto ownerThenGetAll = [&] {
            std::string owner;
            bus->callMethod("GetNameOwner")
                .onInterface("org.freedesktop.DBus")
                .withArguments(std::string("org.mpris.MediaPlayer2.spotify"))
                .storeResultsTo(owner);
            getAll();
        };
        const auto get = [port](const char* path) {
            return [port, path] {
                if (httpGet(port, path) != 200) {
                    throw std::runtime_error(std::string("no 200 answer for ") + path);
                }
            };
        };

        Series bare{"GetAll", {}}, health{"GET /health", {}}, playback{"GET /playback", {}};
        Series query{"owner+GetAll", {}};
        for (int warmUp = 0; warmUp < 20; ++warmUp) {
            getAll();
            get("/playback")();
        }
        for (int round = 0; round < rounds; ++round) {
            timeOnce(bare, getAll);
            timeOnce(health, get("/health"));
            timeOnce(playback, get("/playback"));
            timeOnce(query, ownerThenGetAll);
        }

        for (Series* series : {&bare, &health, &playback, &query}) {
            std::printf("%-14s median %8.1f us   p90 %8.1f us\n", series->name,
                        series->percentile(0.5), series->percentile(0.9));
        }
        const double ratio =
            playback.percentile(0.5) / (bare.percentile(0.5) + health.percentile(0.5));
        std::printf("ratio playback / (GetAll + health) = %.2f%s\n", ratio, goal.c_str());
        std::printf("ratio playback / (owner+GetAll + health) = %.2f (the query's own cost)\n",
                    playback.percentile(0.5) / (query.percentile(0.5) + health.percentile(0.5)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "hummingtide-bench-latency: %s\n", error.what());
        return 1;
    }
    return 0;
}
