/*
 * Serves a scripted MPRIS player over D-Bus: its own event-loop thread answers the bus while test
 * threads change the state through the setters. One mutex guards that state; getters copy values
 * out under it, and changes let go of it before a signal is sent. No timer moves the position: it
 * is worked out on demand from a stored value and the moment that value was stored. A condition
 * variable lets a test freeze the event-loop thread inside a property read and learn that it is
 * frozen. The object is registered before the loop starts, and the well-known name is claimed
 * separately by launch().
 */
#include "support/fake_spotify_player.h"

#include <stdexcept>
#include <string_view>
#include <utility>

namespace hummingtide::testing {

namespace {

// The getters call this after any hold has ended and with the lock still held, so failing mode
// switched on during a hold decides how the released call is answered.
void throwIfFailing(bool failing) {
    if (failing) {
        throw dbus::error("org.freedesktop.DBus.Error.Failed", "the player is failing on purpose");
    }
}

// Runs from the constructor before the event-loop thread exists, so a bad type throws with no
// running thread left to join.
std::string positionSignature(char type) {
    if (std::string_view("ynqiuxtds").find(type) == std::string_view::npos) {
        throw std::invalid_argument(std::string("no Position type '") + type + "'");
    }
    return std::string(1, type);
}

// The type written here must match the signature positionSignature() declared for the same
// character. Casts to the narrow types drop high bits without an error: 300 sent as 'y' arrives as
// 44.
void appendPosition(sdbus::PropertyGetReply& reply, char type, std::int64_t positionUs) {
    switch (type) {
        case 'y':
            reply << static_cast<std::uint8_t>(positionUs);
            break;
        case 'n':
            reply << static_cast<std::int16_t>(positionUs);
            break;
        case 'q':
            reply << static_cast<std::uint16_t>(positionUs);
            break;
        case 'i':
            reply << static_cast<std::int32_t>(positionUs);
            break;
        case 'u':
            reply << static_cast<std::uint32_t>(positionUs);
            break;
        case 't':
            reply << static_cast<std::uint64_t>(positionUs);
            break;
        case 'd':
            reply << static_cast<double>(positionUs);
            break;
        case 's':
            reply << std::to_string(positionUs);
            break;
        // Only 'x' gets here, because positionSignature() has already rejected unknown types; the
        // value goes out as the std::int64_t it is.
        default:
            reply << positionUs;
            break;
    }
}

}  // namespace

MprisMetadata spotifyTrackMetadata(const std::string& trackId, const std::string& title,
                                   const std::vector<std::string>& artists,
                                   const std::string& album, std::uint64_t lengthUs) {
    // The track id becomes the last element of a D-Bus object path, so it may hold only letters,
    // digits and underscores: "one" gives /com/spotify/track/one.
    return {
        {"mpris:trackid", sdbus::Variant(sdbus::ObjectPath("/com/spotify/track/" + trackId))},
        {"mpris:length", sdbus::Variant(lengthUs)},
        {"mpris:artUrl", sdbus::Variant(std::string("https://i.scdn.co/image/") + trackId)},
        {"xesam:title", sdbus::Variant(title)},
        {"xesam:artist", sdbus::Variant(artists)},
        {"xesam:album", sdbus::Variant(album)},
        {"xesam:albumArtist", sdbus::Variant(artists)},
        {"xesam:autoRating", sdbus::Variant(0.5)},
        {"xesam:discNumber", sdbus::Variant(std::int32_t{1})},
        {"xesam:trackNumber", sdbus::Variant(std::int32_t{1})},
        {"xesam:url", sdbus::Variant(std::string("https://open.spotify.com/track/") + trackId)},
    };
}

// The state is set before the name is taken, so whoever sees the name appear already finds the
// track and "Playing".
void launchPlaying(FakeSpotifyPlayer& player, MprisMetadata metadata) {
    player.setMetadata(std::move(metadata));
    player.setPlaybackStatus("Playing");
    player.launch();
}

FakeSpotifyPlayer::FakeSpotifyPlayer(char positionType)
    : positionType_(positionType), connection_(sdbus::createSessionBusConnection()) {
    // The object and its handlers are in place before the thread starts, so the loop never serves
    // a half-registered object.
    object_ = dbus::createObject(*connection_, kMprisObjectPath);
    registerInterfaces();
    eventLoop_ = std::thread([this] {
        try {
            connection_->enterEventLoop();
        } catch (const sdbus::Error&) {
            // The bus went away under the player (a test ending its session bus): the player
            // simply stops serving, as a real client would.
        }
    });
}

FakeSpotifyPlayer::~FakeSpotifyPlayer() {
    // A held getter blocks the event-loop thread, which could then never act on the request to
    // leave, and join() would hang. Releasing the hold comes first for that reason; the object
    // goes last, when no handler can be running.
    setHolding(false);
    connection_->leaveEventLoop();
    eventLoop_.join();
    object_.reset();
}

void FakeSpotifyPlayer::registerInterfaces() {
    dbus::InterfaceRegistration root(*object_, kMprisRootInterface);
    root.property("Identity", [] { return std::string("Spotify"); })
        .property("DesktopEntry", [] { return std::string("spotify"); })
        .property("CanQuit", [] { return false; })
        .property("CanRaise", [] { return false; })
        .property("HasTrackList", [] { return false; })
        .property("SupportedUriSchemes", [] { return std::vector<std::string>{"spotify"}; })
        .property("SupportedMimeTypes", [] { return std::vector<std::string>{}; })
        .add();

    dbus::InterfaceRegistration player(*object_, kMprisPlayerInterface);
    // These three read the live state, so holding and failing show up in them. The other player
    // properties answer constants.
    player.property("Metadata", [this] { return readMetadata(); })
        .property("PlaybackStatus", [this] { return readPlaybackStatus(); })
        .property("Position", positionSignature(positionType_),
                  [this](sdbus::PropertyGetReply& reply) {
                      appendPosition(reply, positionType_, readPositionUs());
                  });
    for (const char* name : {"Rate", "MinimumRate", "MaximumRate", "Volume"}) {
        player.property(name, [] { return 1.0; });
    }
    player.property("LoopStatus", [] { return std::string("None"); }).property("Shuffle", [] {
        return false;
    });
    // These stay true even with an empty playlist, when Next and Previous change nothing.
    for (const char* name :
         {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"}) {
        player.property(name, [] { return true; });
    }
    // The handlers check neither the hold nor the failing flag, so Next works on a failing player.
    // During a hold they wait all the same, because they run on the thread the held getter is
    // blocking.
    player.method("Next", [this] { next(); })
        .method("Previous", [this] { previous(); })
        .method("Play", [this] { setStatus("Playing"); })
        .method("Pause", [this] { setStatus("Paused"); })
        .method("PlayPause", [this] { togglePlaying(); })
        .add();

    dbus::finishRegistration(*object_);
}

void FakeSpotifyPlayer::launch() {
    dbus::requestName(*connection_, kSpotifyBusName);
}

void FakeSpotifyPlayer::quit() {
    dbus::releaseName(*connection_, kSpotifyBusName);
}

std::string FakeSpotifyPlayer::uniqueName() const {
    return connection_->getUniqueName();
}

void FakeSpotifyPlayer::setMetadata(MprisMetadata metadata) {
    {
        std::lock_guard lock(mutex_);
        metadata_ = std::move(metadata);
    }
    // Another thread may change the state between the unlock and this call. The signal then
    // carries the newer state, not necessarily the value just set.
    announceChange();
}

// Changes made while this is off are not sent when it is turned on again, but the next
// PropertiesChanged carries the full current metadata and status.
void FakeSpotifyPlayer::setAnnouncing(bool announcing) {
    std::lock_guard lock(mutex_);
    announcing_ = announcing;
}

// Signals are sent as the client sends them, from whichever thread made the change; sdbus-c++
// makes emitting thread-safe. The values are the state's own, not read through the getters, so
// an announcement neither counts as a reading nor waits on a frozen player.
void FakeSpotifyPlayer::announceChange() {
    std::map<std::string, sdbus::Variant> changed;
    {
        std::lock_guard lock(mutex_);
        if (!announcing_) {
            return;
        }
        // Both values are sent even when only one has changed.
        changed.emplace("Metadata", sdbus::Variant(metadata_));
        changed.emplace("PlaybackStatus", sdbus::Variant(status_));
    }
    sdbus::Signal signal = dbus::createSignal(*object_, kPropertiesInterface, "PropertiesChanged");
    // The empty list at the end is the names of invalidated properties: every changed value is
    // included in the signal itself.
    signal << std::string(kMprisPlayerInterface) << changed << std::vector<std::string>{};
    object_->emitSignal(signal);
}

void FakeSpotifyPlayer::announceSeek() {
    std::int64_t positionUs = 0;
    {
        std::lock_guard lock(mutex_);
        if (!announcing_) {
            return;
        }
        // Seeked carries a 64-bit integer whatever type Position is served as.
        positionUs = positionUsLocked();
    }
    sdbus::Signal signal = dbus::createSignal(*object_, kMprisPlayerInterface, "Seeked");
    signal << positionUs;
    object_->emitSignal(signal);
}

void FakeSpotifyPlayer::setPlaybackStatus(std::string status) {
    setStatus(status);
}

void FakeSpotifyPlayer::setStatus(const std::string& status) {
    {
        std::lock_guard lock(mutex_);
        // Fold the time played so far into the position before the status changes what it means.
        positionUs_ = positionUsLocked();
        // Restarting the clock keeps the folded time from counting twice. With the position
        // advancing from 1'000'000, a pause after 500 ms stores 1'500'000 and measures from now
        // on.
        positionSetAt_ = Clock::now();
        status_ = status;
    }
    announceChange();
}

void FakeSpotifyPlayer::togglePlaying() {
    {
        std::lock_guard lock(mutex_);
        positionUs_ = positionUsLocked();
        positionSetAt_ = Clock::now();
        // Reading and flipping the status under one lock keeps two toggles from both acting on the
        // same old value. "Stopped" also turns into "Playing".
        status_ = status_ == "Playing" ? "Paused" : "Playing";
    }
    announceChange();
}

void FakeSpotifyPlayer::setPositionUs(std::int64_t positionUs) {
    {
        std::lock_guard lock(mutex_);
        positionUs_ = positionUs;
        positionSetAt_ = Clock::now();
    }
    announceSeek();
}

void FakeSpotifyPlayer::setPositionAdvances(bool advances) {
    std::lock_guard lock(mutex_);
    // The fold uses the old flag, and the clock restarts even if nothing was added. Otherwise
    // switching this on after 3 s of "Playing" would make the position jump by 3'000'000.
    positionUs_ = positionUsLocked();
    positionSetAt_ = Clock::now();
    positionAdvances_ = advances;
}

void FakeSpotifyPlayer::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

void FakeSpotifyPlayer::setHolding(bool holding) {
    {
        std::lock_guard lock(mutex_);
        holding_ = holding;
    }
    // The held getter and waitForHeldCall() share this condition, so all waiters are woken and
    // each checks its own predicate.
    holdChanged_.notify_all();
}

void FakeSpotifyPlayer::setAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    answerDelay_ = delay;
}

int FakeSpotifyPlayer::heldCalls() const {
    std::lock_guard lock(mutex_);
    return heldCalls_;
}

bool FakeSpotifyPlayer::waitForHeldCall(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Returns true at once if a call is already held; the wait frees the lock so that the getter
    // can get in and be counted.
    return holdChanged_.wait_for(lock, limit, [this] { return heldCalls_ > 0; });
}

// Runs on the event-loop thread, which answers nothing else meanwhile.
void FakeSpotifyPlayer::waitWhileHeld(std::unique_lock<std::mutex>& lock) const {
    if (!holding_) {
        return;
    }
    // Counted before the notification, so a woken waitForHeldCall() finds the new value.
    ++heldCalls_;
    holdChanged_.notify_all();
    // The wait gives up the lock, so tests can change the state during a hold; the getter then
    // answers with what it finds afterwards.
    holdChanged_.wait(lock, [this] { return !holding_; });
    --heldCalls_;
}

void FakeSpotifyPlayer::setPlaylist(std::vector<MprisMetadata> playlist) {
    {
        std::lock_guard lock(mutex_);
        playlist_ = std::move(playlist);
        // Emptying the playlist keeps the current metadata and position and announces nothing.
        if (playlist_.empty()) {
            return;
        }
        selectTrackLocked(0);
    }
    announceChange();
}

void FakeSpotifyPlayer::next() {
    {
        std::lock_guard lock(mutex_);
        if (playlist_.empty()) {
            return;
        }
        // Wraps at the end: with two tracks, index 1 leads to (1 + 1) % 2 = 0. A single track
        // selects itself again and restarts.
        selectTrackLocked((current_ + 1) % playlist_.size());
    }
    announceChange();
}

void FakeSpotifyPlayer::previous() {
    {
        std::lock_guard lock(mutex_);
        if (playlist_.empty()) {
            return;
        }
        // Adding the size first keeps the unsigned index from going below zero: from 0 with two
        // tracks, (0 + 2 - 1) % 2 = 1.
        selectTrackLocked((current_ + playlist_.size() - 1) % playlist_.size());
    }
    announceChange();
}

// The caller holds the lock and passes an index inside the playlist. The status is left alone, so
// a playing player goes on playing the new track.
void FakeSpotifyPlayer::selectTrackLocked(std::size_t index) {
    current_ = index;
    metadata_ = playlist_[index];
    positionUs_ = 0;
    positionSetAt_ = Clock::now();
}

int FakeSpotifyPlayer::metadataReads() const {
    std::lock_guard lock(mutex_);
    return metadataReads_;
}

void FakeSpotifyPlayer::setReadListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    readListener_ = std::move(listener);
}

MprisMetadata FakeSpotifyPlayer::readMetadata() {
    std::unique_lock lock(mutex_);
    waitWhileHeld(lock);
    if (answerDelay_.count() > 0) {
        // The delay is copied and slept through without the lock, so setters are not blocked. The
        // metadata is copied only afterwards, so a late answer shows the state at the end of the
        // delay.
        const std::chrono::milliseconds delay = answerDelay_;
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
    }
    throwIfFailing(failing_);
    // Reads that fail have already thrown, so they are neither counted nor reported to the
    // listener.
    ++metadataReads_;
    MprisMetadata metadata = metadata_;
    // A copy lets the listener run without the lock even if it is replaced meanwhile. It runs
    // before the reply is sent, so a slow listener delays the answer.
    const std::function<void()> listener = readListener_;
    lock.unlock();
    if (listener) {
        listener();
    }
    return metadata;
}

std::string FakeSpotifyPlayer::readPlaybackStatus() const {
    std::unique_lock lock(mutex_);
    waitWhileHeld(lock);
    throwIfFailing(failing_);
    return status_;
}

std::int64_t FakeSpotifyPlayer::readPositionUs() const {
    std::unique_lock lock(mutex_);
    waitWhileHeld(lock);
    throwIfFailing(failing_);
    return positionUsLocked();
}

// The caller holds the lock. With a stored 250'000, a playing, advancing player reports 290'000
// after 40 ms; in other cases the stored value is returned unchanged.
std::int64_t FakeSpotifyPlayer::positionUsLocked() const {
    if (!positionAdvances_ || status_ != "Playing") {
        return positionUs_;
    }
    const auto played =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - positionSetAt_);
    return positionUs_ + played.count();
}

}  // namespace hummingtide::testing
