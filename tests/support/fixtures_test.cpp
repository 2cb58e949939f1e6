/*
 * Tests the test support itself: the private bus, the fake player reached through real D-Bus
 * calls, and the fake player program run as a child process. Each test creates its own bus before
 * anything connects, because connections find it through the environment variable. The helpers
 * open a new connection for every query, so they see the player from outside, as another client
 * would.
 */
#include "support/fake_spotify_player.h"
#include "support/private_session_bus.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace hummingtide::testing {
namespace {

// Asks the bus daemon rather than the player, so it gives an answer when no player is there and
// touches none of the player's state.
bool spotifyNameHasOwner() {
    auto connection = sdbus::createSessionBusConnection();
    auto bus = dbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    bool owned = false;
    bus->callMethod("NameHasOwner")
        .onInterface("org.freedesktop.DBus")
        .withArguments(std::string(kSpotifyBusName))
        .storeResultsTo(owned);
    return owned;
}

// GetAll runs every getter of the interface, so each call of this helper adds one to the player's
// count of Metadata reads.
std::map<std::string, sdbus::Variant> playerProperties() {
    auto connection = sdbus::createSessionBusConnection();
    auto player = dbus::createProxy(*connection, kSpotifyBusName, kMprisObjectPath);
    std::map<std::string, sdbus::Variant> properties;
    player->callMethod("GetAll")
        .onInterface("org.freedesktop.DBus.Properties")
        .withArguments(std::string(kMprisPlayerInterface))
        .storeResultsTo(properties);
    return properties;
}

TEST(PrivateSessionBusTest, NamesItselfInTheEnvironmentWhileAliveAndRestoresThePreviousValue) {
    // An outer value that differs from "unset" shows that the old address is put back and not
    // merely removed. Nothing connects while it is in force, so the path need not exist.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/outer-bus", 1);
    std::string address;
    {
        PrivateSessionBus bus;
        address = bus.address();
        // A search limited to index 0 checks that the address starts with "unix:".
        EXPECT_EQ(address.rfind("unix:", 0), 0u) << address;
        EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), address);
        EXPECT_FALSE(spotifyNameHasOwner());
        // Signal 0 delivers nothing and only checks that the process exists.
        EXPECT_EQ(kill(bus.pid(), 0), 0);
    }
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nonexistent/outer-bus");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(PrivateSessionBusTest, StopEndsTheDaemon) {
    PrivateSessionBus bus;
    const pid_t daemon = bus.pid();
    bus.stop();
    // A dead process that nobody has waited for still accepts signal 0, so this passes only if
    // stop() leaves no zombie behind.
    EXPECT_NE(kill(daemon, 0), 0);
    EXPECT_THROW((void)sdbus::createSessionBusConnection(), sdbus::Error);
}

TEST(FakeSpotifyPlayerTest, OwnsTheSpotifyNameOnlyBetweenLaunchAndQuit) {
    PrivateSessionBus bus;
    FakeSpotifyPlayer player;
    // Taken before the first launch and compared after the second, to show that quit() gives up
    // the name but keeps the connection.
    const std::string connectionName = player.uniqueName();
    EXPECT_FALSE(spotifyNameHasOwner());
    player.launch();
    EXPECT_TRUE(spotifyNameHasOwner());
    player.quit();
    EXPECT_FALSE(spotifyNameHasOwner());
    player.launch();
    EXPECT_TRUE(spotifyNameHasOwner());
    EXPECT_EQ(player.uniqueName(), connectionName);
}

TEST(FakeSpotifyPlayerTest, ServesTheStateItWasGivenWithTheGivenTypes) {
    PrivateSessionBus bus;
    FakeSpotifyPlayer player;
    // Both types differ from those spotifyTrackMetadata() uses (object path and unsigned length),
    // so the "s" and "x" below show that the values go out with the types given.
    player.setMetadata({{"mpris:trackid", sdbus::Variant(std::string("spotify:track:abc"))},
                        {"mpris:length", sdbus::Variant(std::int64_t{1'000'000})}});
    player.setPlaybackStatus("Paused");
    player.setPositionUs(250'000);
    player.launch();

    auto properties = playerProperties();
    auto metadata = properties.at("Metadata").get<MprisMetadata>();
    EXPECT_EQ(std::string(metadata.at("mpris:trackid").peekValueType()), "s");
    EXPECT_EQ(std::string(metadata.at("mpris:length").peekValueType()), "x");
    EXPECT_EQ(properties.at("PlaybackStatus").get<std::string>(), "Paused");
    EXPECT_EQ(properties.at("Position").get<std::int64_t>(), 250'000);
    // The one GetAll above is the only read; the announcements made by the three setters must not
    // count.
    EXPECT_EQ(player.metadataReads(), 1);

    player.setFailing(true);
    // The error reply reaches the caller as an exception from the GetAll call.
    EXPECT_THROW(playerProperties(), sdbus::Error);
}

TEST(FakeSpotifyPlayerTest, NextAndPreviousStepThroughThePlaylistOverTheBus) {
    PrivateSessionBus bus;
    FakeSpotifyPlayer player;
    player.setPlaylist({spotifyTrackMetadata("one", "One", {"A"}, "X", 1'000'000),
                        spotifyTrackMetadata("two", "Two", {"B"}, "Y", 2'000'000)});
    player.launch();
    auto connection = sdbus::createSessionBusConnection();
    auto remote = dbus::createProxy(*connection, kSpotifyBusName, kMprisObjectPath);
    auto title = [] {
        return playerProperties()
            .at("Metadata")
            .get<MprisMetadata>()
            .at("xesam:title")
            .get<std::string>();
    };

    EXPECT_EQ(title(), "One");
    // With no result to store, the call is made when the temporary ends with this statement, and
    // it waits for the reply, so title() sees the new track.
    remote->callMethod("Next").onInterface(kMprisPlayerInterface);
    EXPECT_EQ(title(), "Two");
    remote->callMethod("Next").onInterface(kMprisPlayerInterface);
    EXPECT_EQ(title(), "One");
    // The second Next wrapped round to index 0, so Previous has to wrap the other way to reach
    // "Two".
    remote->callMethod("Previous").onInterface(kMprisPlayerInterface);
    EXPECT_EQ(title(), "Two");
    // The status was never set, so this toggles from "Stopped".
    remote->callMethod("PlayPause").onInterface(kMprisPlayerInterface);
    EXPECT_EQ(playerProperties().at("PlaybackStatus").get<std::string>(), "Playing");
    remote->callMethod("Pause").onInterface(kMprisPlayerInterface);
    EXPECT_EQ(playerProperties().at("PlaybackStatus").get<std::string>(), "Paused");
}

std::string currentTitle() {
    return playerProperties()
        .at("Metadata")
        .get<MprisMetadata>()
        .at("xesam:title")
        .get<std::string>();
}

// Reads one line from `descriptor`, waiting at most `timeout` for it.
std::string readLine(int descriptor, std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char c = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd waitFor{.fd = descriptor, .events = POLLIN, .revents = 0};
        // Short waits of 100 ms let the loop check the deadline again; a timeout and an
        // interrupted poll both just try once more.
        if (poll(&waitFor, 1, 100) <= 0) {
            continue;
        }
        // End of file and read errors end the line too, so the caller gets whatever arrived so
        // far, perhaps nothing. Reading single bytes leaves anything after the newline in the
        // pipe.
        if (read(descriptor, &c, 1) != 1 || c == '\n') {
            break;
        }
        line += c;
    }
    return line;
}

TEST(FakeSpotifyProgramTest, AnnouncesReadinessCyclesTracksAndLeavesOnSigterm) {
    PrivateSessionBus bus;
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and the read end stays with the
    // test alone.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string program = HUMMINGTIDE_FAKE_SPOTIFY_PATH;
    // posix_spawn() wants mutable pointers ended by a null one; `program` must outlive the call
    // because the first entry points into it.
    std::vector<char*> argv = {program.data(), const_cast<char*>("--cycle"),
                               const_cast<char*>("0.2"), nullptr};
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a child that dies early causes end of file, and readLine()
    // returns at once instead of using up its ten seconds.
    close(output[1]);

    // Waiting for this line keeps the bus queries below from running before the player has its
    // name.
    EXPECT_EQ(readLine(output[0], std::chrono::seconds(10)), "ready");
    close(output[0]);
    EXPECT_TRUE(spotifyNameHasOwner());
    const std::string first = currentTitle();
    EXPECT_EQ(playerProperties().at("PlaybackStatus").get<std::string>(), "Playing");

    std::string later = first;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polling ends as soon as the title changes, and the deadline turns a track that never changes
    // into a failure instead of a hang.
    while (later == first && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        later = currentTitle();
    }
    EXPECT_NE(later, first) << "the track never changed";
    EXPECT_GT(playerProperties().at("Position").get<std::int64_t>(), 0);

    // Stops the test if the signal cannot be sent, since waitpid() would otherwise block on a
    // child that keeps running.
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by SIGTERM would not count as exited, so this requires the program to handle
    // the signal and return 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(spotifyNameHasOwner());
}

}  // namespace
}  // namespace hummingtide::testing
