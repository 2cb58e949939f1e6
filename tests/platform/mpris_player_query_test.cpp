#include "platform/linux/mpris_player_query.h"

#include "platform/linux/bus_connector.h"
#include "platform/linux/mpris_player_query.h"
#include "platform/system.h"

#include "playback/playback_service.h"
#include "playback/reply_mapping.h"
#include "reply_description.h"
#include "support/bus_monitor.h"
#include "support/descriptor_shortage.h"
#include "support/fake_spotify_player.h"
#include "support/holds_within.h"
#include "support/private_session_bus.h"

#include <gtest/gtest.h>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace hummingtide::testing {
namespace {

// A query on the session bus the environment names now; it connects with its first reading.
std::unique_ptr<MprisPlayerQuery> openOnSessionBus(
    std::chrono::milliseconds callTimeLimit = MprisPlayerQuery::kCallTimeLimit,
    PlayerAccess::Listener announce = {}) {
    const std::optional<std::string> address = sessionBusAddressFromEnvironment();
    if (!address) {
        return nullptr;
    }
    auto query = std::make_unique<MprisPlayerQuery>(*address, callTimeLimit);
    if (announce) {
        query->listen(std::move(announce));
    }
    return query;
}

using Lines = std::vector<std::string>;

// What a reading gave, written out: the reply as describe() writes it, or "no reply: <reason>".
Lines written(const PlayerAnswer& answer) {
    if (!answer.value) {
        return {"no reply: " + std::string(reasonName(answer.reason))};
    }
    return describe(*answer.value);
}

Lines read(MprisPlayerQuery& query) {
    return written(query.read());
}

Lines noReply(NoPlaybackReason why) {
    return written(PlayerAnswer::none(why));
}

// The unique names of the connections on the bus, other than the one asking.
std::set<std::string> busConnections() {
    auto connection = sdbus::createSessionBusConnection();
    auto bus = dbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::vector<std::string> names;
    bus->callMethod("ListNames").onInterface("org.freedesktop.DBus").storeResultsTo(names);
    std::set<std::string> unique;
    for (const std::string& name : names) {
        if (name.starts_with(':') && name != connection->getUniqueName()) {
            unique.insert(name);
        }
    }
    return unique;
}

const Lines kHoppipolla = {"text spotify:track:6eTGxxQxiTFE6LfZHC33Wm",
                           "text Hoppípolla",
                           "text Sigur Rós",
                           "text Takk...",
                           "number 268360",
                           "number 1.5",
                           "flag true",
                           "text https://i.scdn.co/image/6eTGxxQxiTFE6LfZHC33Wm"};

class MprisPlayerQueryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        player_.setMetadata(spotifyTrackMetadata("6eTGxxQxiTFE6LfZHC33Wm", "Hoppípolla",
                                                 {"Sigur Rós"}, "Takk...", 268'360'000));
        player_.setPlaybackStatus("Playing");
        player_.setPositionUs(1'500'000);
    }

    PrivateSessionBus bus_;
    FakeSpotifyPlayer player_;
};

struct TypeCase {
    const char* description;
    std::function<void(MprisMetadata&)> change;
    std::string status;
    std::int64_t positionUs;
    Lines expected;
};

TEST_F(MprisPlayerQueryTest, ReadsEachItemFromTheTypesSpotifySends) {
    const MprisMetadata base =
        spotifyTrackMetadata("abc", "Title", {"Artist"}, "Album", 200'700'000);
    const std::vector<TypeCase> cases = {
        {"object-path track id, unsigned length",
         [](MprisMetadata&) {},
         "Playing",
         250'000,
         {"text spotify:track:abc", "text Title", "text Artist", "text Album", "number 200700",
          "number 0.25", "flag true", "text https://i.scdn.co/image/abc"}},
        {"text track id, signed length",
         [](MprisMetadata& m) {
             m["mpris:trackid"] = sdbus::Variant(std::string("spotify:track:abc"));
             m["mpris:length"] = sdbus::Variant(std::int64_t{200'700'000});
         },
         "Paused",
         0,
         {"text spotify:track:abc", "text Title", "text Artist", "text Album", "number 200700",
          "number 0", "flag false", "text https://i.scdn.co/image/abc"}},
        {"podcast episode with the artist list [\"\"]",
         [](MprisMetadata& m) {
             m["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath("/com/spotify/episode/ep1"));
             m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{""});
         },
         "Playing",
         1'999'000,
         {"text spotify:episode:ep1", "text Title", "text ", "text Album", "number 200700",
          "number 1.999", "flag true", "text https://i.scdn.co/image/abc"}},
        {"several artists",
         [](MprisMetadata& m) {
             m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{"Queen", "David Bowie"});
         },
         "Stopped",
         0,
         {"text spotify:track:abc", "text Title", "text Queen, David Bowie", "text Album",
          "number 200700", "number 0", "flag false", "text https://i.scdn.co/image/abc"}},
        {"track id of no Spotify track, fractional length",
         [](MprisMetadata& m) {
             m["mpris:trackid"] =
                 sdbus::Variant(sdbus::ObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
             m["mpris:length"] = sdbus::Variant(std::uint64_t{900});
         },
         "Playing",
         -500'000,
         {"text ", "text Title", "text Artist", "text Album", "number 0.9", "number -0.5",
          "flag true", "text https://i.scdn.co/image/abc"}},
        {"cover address as Spotify sends it",
         [](MprisMetadata& m) {
             m["mpris:artUrl"] = sdbus::Variant(
                 std::string("https://i.scdn.co/image/ab67616d0000b2738863bc11d2aa12b54f5aeb36"));
         },
         "Playing",
         0,
         {"text spotify:track:abc", "text Title", "text Artist", "text Album", "number 200700",
          "number 0", "flag true",
          "text https://i.scdn.co/image/ab67616d0000b2738863bc11d2aa12b54f5aeb36"}},
        {"title, artist, album, length, track id and cover absent",
         [](MprisMetadata& m) {
             m.erase("xesam:title");
             m.erase("xesam:artist");
             m.erase("xesam:album");
             m.erase("mpris:length");
             m.erase("mpris:trackid");
             m.erase("mpris:artUrl");
         },
         "Playing",
         0,
         {"text ", "missing", "text ", "text ", "missing", "number 0", "flag true", "missing"}},
    };
    player_.launch();
    auto query = openOnSessionBus();
    ASSERT_TRUE(query);
    for (const TypeCase& c : cases) {
        MprisMetadata metadata = base;
        c.change(metadata);
        player_.setMetadata(metadata);
        player_.setPlaybackStatus(c.status);
        player_.setPositionUs(c.positionUs);
        EXPECT_EQ(read(*query), c.expected) << c.description;
    }
}

TEST_F(MprisPlayerQueryTest, EmptyMetadataIsTheEmptyList) {
    player_.setMetadata({});
    player_.launch();
    auto query = openOnSessionBus();
    ASSERT_TRUE(query);
    EXPECT_EQ(read(*query), Lines{});
}

TEST_F(MprisPlayerQueryTest, PlayerNotRunningHasNoReplyAndAPlayerAppearingLaterIsRead) {
    auto query = openOnSessionBus();
    ASSERT_TRUE(query);
    EXPECT_EQ(read(*query), noReply(NoPlaybackReason::notRunning));
    player_.launch();
    EXPECT_EQ(read(*query), kHoppipolla);
}

TEST_F(MprisPlayerQueryTest, QuittingAndComingBackKeepsTheOneConnection) {
    player_.launch();
    const std::set<std::string> before = busConnections();
    auto query = openOnSessionBus();
    ASSERT_TRUE(query);
    EXPECT_EQ(read(*query), kHoppipolla);
    const std::set<std::string> withQuery = busConnections();
    EXPECT_EQ(withQuery.size(), before.size() + 1);

    player_.quit();
    EXPECT_EQ(read(*query), noReply(NoPlaybackReason::notRunning));
    player_.launch();
    EXPECT_EQ(read(*query), kHoppipolla);
    // A new instance of the player under another connection is found as well.
    player_.quit();
    FakeSpotifyPlayer restarted;
    restarted.setMetadata(spotifyTrackMetadata("new", "New", {"B"}, "C", 1'000'000));
    restarted.launch();
    ASSERT_EQ(read(*query).size(), 8U);
    EXPECT_EQ(read(*query).at(0), "text spotify:track:new");

    std::set<std::string> after = busConnections();
    after.erase(restarted.uniqueName());
    EXPECT_EQ(after, withQuery);
}

TEST_F(MprisPlayerQueryTest, OneGetAllPerReading) {
    player_.launch();
    auto query = openOnSessionBus();
    ASSERT_TRUE(query);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(read(*query).size(), 8U);
    }
    EXPECT_EQ(player_.metadataReads(), 5);
}

// A call without the flag lets the bus start whatever service is registered for the name it is
// sent to; a reading must never start a player.
TEST_F(MprisPlayerQueryTest, EveryCallOfAReadingForbidsTheBusToStartAService) {
    using namespace std::chrono_literals;
    player_.launch();
    BusMonitor monitor(bus_.address());
    auto query = openOnSessionBus();
    ASSERT_TRUE(query);
    ASSERT_EQ(read(*query), kHoppipolla);  // the first reading asks for the owner, then GetAll
    ASSERT_EQ(read(*query), kHoppipolla);
    for (const char* member : {"GetNameOwner", "GetAll", "GetAll"}) {
        const std::optional<ObservedCall> call = monitor.nextCall(member, 5s);
        ASSERT_TRUE(call) << member << " was not seen on the bus";
        EXPECT_FALSE(call->mayAutoStart) << member;
    }
}

TEST_F(MprisPlayerQueryTest, AnErrorFromThePlayerFailsTheReadingAndKeepsTheConnection) {
    player_.launch();
    auto query = openOnSessionBus();
    ASSERT_TRUE(query);
    ASSERT_EQ(read(*query).size(), 8U);
    const std::set<std::string> connections = busConnections();

    player_.setFailing(true);
    EXPECT_EQ(read(*query), noReply(NoPlaybackReason::unreadable));
    player_.setFailing(false);
    EXPECT_EQ(read(*query), kHoppipolla);
    EXPECT_EQ(busConnections(), connections);
}

TEST_F(MprisPlayerQueryTest, AFrozenPlayerFailsTheReadingAtTheTimeLimitAndIsAskedAgainLater) {
    using namespace std::chrono_literals;
    player_.launch();
    auto query = openOnSessionBus(200ms);
    ASSERT_TRUE(query);
    ASSERT_EQ(read(*query), kHoppipolla);
    const std::set<std::string> connections = busConnections();

    player_.setHolding(true);
    // Without a limit of its own the call would wait for the bus's default of 25 s; the test's
    // own time limit catches that.
    EXPECT_EQ(read(*query), noReply(NoPlaybackReason::notAnswering));
    EXPECT_EQ(player_.heldCalls(), 1);
    EXPECT_EQ(read(*query), noReply(NoPlaybackReason::notAnswering));

    player_.setHolding(false);
    // The reading after the thaw asks afresh and gets the player's present state.
    player_.setPositionUs(2'500'000);
    Lines thawed = kHoppipolla;
    thawed[5] = "number 2.5";
    EXPECT_EQ(read(*query), thawed);
    // Same connection, nothing reopened.
    EXPECT_EQ(busConnections(), connections);
}

// Waits until the player has answered `count` Metadata reads in all, late ones included.
bool playerAnswered(const FakeSpotifyPlayer& player, int count) {
    return holdsWithin([&] { return player.metadataReads() >= count; }, std::chrono::seconds(10));
}

// A time-out says nothing about the next call: the player, slow but alive, gets the full limit
// again (the playback service, not the query, decides how soon to ask a silent player).
TEST_F(MprisPlayerQueryTest, APlayerThatAnswersInASecondAfterATimeOutIsReadByTheNextReading) {
    using namespace std::chrono_literals;
    player_.launch();
    auto query = openOnSessionBus();
    ASSERT_TRUE(query);
    ASSERT_EQ(read(*query), kHoppipolla);

    player_.setHolding(true);
    EXPECT_EQ(read(*query), noReply(NoPlaybackReason::notAnswering));
    player_.setAnswerDelay(1s);
    player_.setHolding(false);
    ASSERT_TRUE(playerAnswered(player_, 2));  // the call held, answered late

    EXPECT_EQ(read(*query), kHoppipolla);
}

// A player started anew after the last one froze is a different process: its first reading has
// the full limit.
TEST_F(MprisPlayerQueryTest, ANewOwnerAfterATimeOutHasTheFullLimit) {
    player_.launch();
    auto query = openOnSessionBus();
    ASSERT_TRUE(query);
    ASSERT_EQ(read(*query), kHoppipolla);
    player_.setHolding(true);
    EXPECT_EQ(read(*query), noReply(NoPlaybackReason::notAnswering));
    player_.setHolding(false);
    player_.quit();

    FakeSpotifyPlayer restarted;
    restarted.setMetadata(spotifyTrackMetadata("new", "New", {"B"}, "C", 1'000'000));
    restarted.setAnswerDelay(std::chrono::seconds(1));
    restarted.launch();
    const Lines reply = read(*query);
    ASSERT_EQ(reply.size(), 8U);
    EXPECT_EQ(reply.at(0), "text spotify:track:new");
}

TEST_F(MprisPlayerQueryTest, TheServiceReadsASnapshotThroughThePlatformQuery) {
    player_.launch();
    auto service = PlaybackService::create(makeSystem()->playerAccess());
    std::promise<std::optional<PlaybackSnapshot>> result;
    service->getPlayback(
        [&result](const PlaybackReading& reading) { result.set_value(reading.value); });
    auto future = result.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const std::optional<PlaybackSnapshot> snapshot = future.get();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->id, "spotify:track:6eTGxxQxiTFE6LfZHC33Wm");
    EXPECT_EQ(snapshot->name, "Hoppípolla");
    EXPECT_EQ(snapshot->artists, "Sigur Rós");
    EXPECT_EQ(snapshot->album, "Takk...");
    EXPECT_EQ(snapshot->durationMs, 268'360);
    EXPECT_EQ(snapshot->progressMs, 1'500);
    EXPECT_TRUE(snapshot->isPlaying);
    EXPECT_EQ(snapshot->artUrl, "https://i.scdn.co/image/6eTGxxQxiTFE6LfZHC33Wm");
}

// A query attached to a loop of its own thread, as the playback queue attaches it, counting what
// it passes on. A first reading connects it; `beforeAttach` runs on that thread with the loop
// after that reading and just before the query is attached.
class AttachedQuery {
  public:
    explicit AttachedQuery(const std::function<void(asio::io_context&)>& beforeAttach = {}) {
        query_ = openOnSessionBus(MprisPlayerQuery::kCallTimeLimit, [this] { ++heard_; });
        EXPECT_TRUE(query_) << "no session bus";
        std::promise<void> attached;
        asio::post(loop_, [&] {
            if (query_) {
                (void)query_->read();
            }
            if (beforeAttach) {
                beforeAttach(loop_);
            }
            if (query_) {
                query_->attachToLoop(loop_);
            }
            attached.set_value();
        });
        thread_ = std::thread([this] { loop_.run(); });
        attached.get_future().wait();
    }
    ~AttachedQuery() {
        // The query goes on the loop's thread, before the loop, as the service has it.
        std::promise<void> gone;
        asio::post(loop_, [&] {
            query_.reset();
            gone.set_value();
        });
        gone.get_future().wait();
        work_.reset();
        thread_.join();
    }

    int heard() const { return heard_; }
    bool hears(int count) const {
        return holdsWithin([&] { return heard_ >= count; }, std::chrono::seconds(5),
                           std::chrono::milliseconds(2));
    }

  private:
    asio::io_context loop_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(loop_);
    std::atomic<int> heard_{0};
    std::unique_ptr<MprisPlayerQuery> query_;
    std::thread thread_;
};

TEST_F(MprisPlayerQueryTest, AttachedToALoopItPassesOnEachAnnouncementWithoutReading) {
    player_.launch();
    AttachedQuery query;
    const int reads = player_.metadataReads();
    struct Case {
        const char* announcement;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"PropertiesChanged of a new track", [&] { player_.setMetadata({}); }},
        {"PropertiesChanged of the status", [&] { player_.setPlaybackStatus("Paused"); }},
        {"Seeked", [&] { player_.setPositionUs(42'000'000); }},
        {"the player quitting", [&] { player_.quit(); }},
        {"the player starting", [&] { player_.launch(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announcement);
        const int before = query.heard();
        c.make();
        EXPECT_TRUE(query.hears(before + 1));
    }
    EXPECT_EQ(player_.metadataReads(), reads) << "an announcement carries no reading with it";

    // A player that says nothing is not heard.
    player_.setAnnouncing(false);
    const int quiet = query.heard();
    player_.setPlaybackStatus("Playing");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(query.heard(), quiet);
}

// Out of descriptors, the watch cannot duplicate the connection's; it must try again once there
// are some, or announcements go unheard for as long as the connection lives.
TEST_F(MprisPlayerQueryTest, AWatchStartedWithNoDescriptorLeftHearsTheNextAnnouncement) {
    player_.launch();
    std::optional<DescriptorShortage> exhausted;
    AttachedQuery query([&](asio::io_context& loop) {
        // The playback queue's loop has been running for a while when a flood comes.
        const asio::steady_timer timerMadeEarlier(loop);
        exhausted.emplace();
    });
    exhausted.reset();
    const int reads = player_.metadataReads();
    player_.setPlaybackStatus("Paused");
    EXPECT_TRUE(query.hears(1));
    EXPECT_EQ(player_.metadataReads(), reads) << "heard through the watch, not a reading";
}

// The bus may start a registered service for the Spotify name when a call is addressed to it.
// The query must not: Spotify not running stays not running.
TEST(MprisPlayerQueryActivationTest, PlayerNotRunningIsNotStarted) {
    const std::filesystem::path services = std::filesystem::temp_directory_path() /
                                           ("hummingtide-services-" + std::to_string(::getpid()));
    std::filesystem::create_directories(services);
    const std::filesystem::path marker = services / "started";
    {
        std::ofstream file(services / "org.mpris.MediaPlayer2.spotify.service");
        // Exits with a failure at once, so that the bus answers the activating call promptly.
        file << "[D-BUS Service]\nName=org.mpris.MediaPlayer2.spotify\nExec=/bin/sh -c 'echo > "
             << marker.string() << "; exit 1'\n";
    }
    {
        PrivateSessionBus bus(services);
        auto query = openOnSessionBus();
        ASSERT_TRUE(query);
        EXPECT_EQ(read(*query), noReply(NoPlaybackReason::notRunning));
        EXPECT_FALSE(std::filesystem::exists(marker));

        // The same bus does start it for a call addressed to the name, so the check above means
        // something.
        auto connection = sdbus::createSessionBusConnection();
        auto proxy = dbus::createProxy(*connection, kSpotifyBusName, kMprisObjectPath);
        EXPECT_THROW(proxy->callMethod("GetAll")
                         .onInterface("org.freedesktop.DBus.Properties")
                         .withArguments(std::string(kMprisPlayerInterface)),
                     sdbus::Error);
        EXPECT_TRUE(std::filesystem::exists(marker));
    }
    std::filesystem::remove_all(services);
}

TEST(MprisPlayerQueryBusTest, NoSessionBusMeansNoPlayer) {
    PrivateSessionBus bus;
    bus.stop();
    auto query = openOnSessionBus();
    ASSERT_TRUE(query);
    EXPECT_EQ(read(*query), noReply(NoPlaybackReason::notRunning));
    const std::unique_ptr<PlayerAccess> access = makeSystem()->playerAccess();
    EXPECT_EQ(written(access->read()), noReply(NoPlaybackReason::notRunning));
}

TEST(MprisPlayerQueryBusTest, AnAccessWithoutABusAddressReadsNothing) {
    const std::unique_ptr<PlayerAccess> access = makeMprisPlayerAccess(std::nullopt);
    EXPECT_EQ(written(access->read()), noReply(NoPlaybackReason::notRunning));
    EXPECT_EQ(written(access->read()), noReply(NoPlaybackReason::notRunning));
}

// A bus that was not there when the access was made is used once it comes up at the address.
TEST(MprisPlayerQueryBusTest, AnAccessWhoseBusComesUpLaterReadsOnceItIsThere) {
    PrivateSessionBus bus;
    const std::optional<std::string> address = sessionBusAddressFromEnvironment();
    ASSERT_TRUE(address);
    bus.stop();
    const std::unique_ptr<PlayerAccess> access = makeMprisPlayerAccess(address);
    EXPECT_EQ(written(access->read()), noReply(NoPlaybackReason::notRunning));
    bus.restart();
    FakeSpotifyPlayer player;
    player.setMetadata(spotifyTrackMetadata("later", "Later", {"A"}, "B", 1'000'000));
    player.launch();
    const PlayerAnswer answer = access->read();
    ASSERT_TRUE(answer.value);
    EXPECT_EQ(answer.value->name, "Later");
}

// A session bus that ends and comes back keeps its address (the socket in the runtime directory),
// which the query keeps: the environment is not read again.
TEST(MprisPlayerQueryBusTest, ALostBusIsReconnectedByALaterReading) {
    PrivateSessionBus bus;
    std::unique_ptr<MprisPlayerQuery> query;
    {
        FakeSpotifyPlayer player;
        player.setMetadata(spotifyTrackMetadata("one", "One", {"A"}, "B", 1'000'000));
        player.launch();
        query = openOnSessionBus();
        ASSERT_TRUE(query);
        ASSERT_EQ(read(*query).size(), 8U);
        bus.stop();
        EXPECT_EQ(read(*query), noReply(NoPlaybackReason::notRunning));
        EXPECT_EQ(read(*query), noReply(NoPlaybackReason::notRunning));
    }
    bus.restart();
    FakeSpotifyPlayer player;
    player.setMetadata(spotifyTrackMetadata("two", "Two", {"A"}, "B", 1'000'000));
    player.launch();
    const Lines reply = read(*query);
    ASSERT_EQ(reply.size(), 8U);
    EXPECT_EQ(reply.at(1), "text Two");
}

// A listening socket that never accepts: the kernel completes the connection, and the bus's
// handshake then waits for an answer that never comes.
class SilentBus {
  public:
    SilentBus() {
        directory_ = std::filesystem::temp_directory_path() /
                     ("hummingtide-silent-bus-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory_);
        const std::filesystem::path path = directory_ / "bus";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 16), 0);
        address_ = "unix:path=" + path.string();
    }
    ~SilentBus() {
        ::close(fd_);
        std::filesystem::remove_all(directory_);
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    const std::string& address() const { return address_; }

  private:
    std::filesystem::path directory_;
    std::string address_;
    int fd_ = -1;
};

// sd-bus would wait 90 s for the handshake; the query waits no longer than a call may take, so
// readings and quit stay bounded however long the bus keeps silent. The margins are wide: the
// point is seconds against a minute and a half.
TEST(MprisPlayerQueryBusTest, ABusThatNeverAnswersTheHandshakeHoldsNothingPastTheLimit) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kLimit = std::chrono::milliseconds(300);
    constexpr auto kMargin = std::chrono::seconds(5);
    SilentBus bus;

    auto query = std::make_unique<MprisPlayerQuery>(bus.address(), kLimit);

    for (int reading = 0; reading < 3; ++reading) {
        const auto started = Clock::now();
        EXPECT_EQ(read(*query), noReply(NoPlaybackReason::notAnswering));
        EXPECT_LT(Clock::now() - started, kMargin);
    }
    const auto quitStarted = Clock::now();
    query.reset();
    EXPECT_LT(Clock::now() - quitStarted, kMargin);
}

}  // namespace
}  // namespace hummingtide::testing
