// The player query on macOS: Spotify's scripting interface through ScriptingBridge, addressed to
// the running Spotify process by its identifier, which the caller found. An event to a process that
// has gone fails; one addressed by bundle identifier would start Spotify again, right after the
// user quit it. Objective-C stays in this file; the rest of the code sees only SpotifyPlayerQuery.

#import <Foundation/Foundation.h>
#import <ScriptingBridge/ScriptingBridge.h>

#include "platform/macos/spotify_player_query.h"
#include "platform/macos/spotify_scripting.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#if !__has_feature(objc_arc)
#error "scripting_bridge_player_query.mm must be compiled with -fobjc-arc"
#endif

// Takes the error of a failed event instead of letting ScriptingBridge raise an exception; the
// property asked for is then nil. Used on the playback queue only, one reading at a time.
@interface HTScriptingErrors : NSObject <SBApplicationDelegate> {
  @public
    BOOL failed;
    NSInteger code;  // of the first failed event: the reading sends none after it
}
@end

@implementation HTScriptingErrors
- (id)eventDidFail:(const AppleEvent*)event withError:(NSError*)error {
    (void)event;
    if (!failed) {
        failed = YES;
        code = error.code;
    }
    return nil;
}
@end

namespace hummingtide {

namespace {

// Nothing unless the value is a string with a UTF-8 form.
std::optional<std::string> textOf(id value) {
    if (![value isKindOfClass:[NSString class]]) {
        return std::nullopt;
    }
    const char* utf8 = [(NSString*)value UTF8String];
    if (utf8 == nullptr) {
        return std::nullopt;
    }
    return std::string(utf8);
}

std::optional<double> numberOf(id value) {
    if (![value isKindOfClass:[NSNumber class]]) {
        return std::nullopt;
    }
    return [(NSNumber*)value doubleValue];
}

std::optional<bool> playingOf(id value) {
    if (![value isKindOfClass:[NSNumber class]]) {
        return std::nullopt;
    }
    return isPlayingState([(NSNumber*)value unsignedIntValue]);
}

class ScriptingBridgePlayerQuery final : public SpotifyPlayerQuery {
  public:
    ScriptingBridgePlayerQuery() : errors_([[HTScriptingErrors alloc] init]) {}

    ~ScriptingBridgePlayerQuery() override {
        // Releasing may autorelease what the objects hold; drain that here.
        @autoreleasepool {
            spotify_ = nil;
            errors_ = nil;
        }
    }

    // The id, name, artist and album of the current track, its duration, the player position,
    // whether the player state is "playing", the track's artwork url, and its id once more; the
    // empty reply when there is no current track. A failed event gives its reason
    // (reasonOfFailedEvent); an exception from ScriptingBridge (a property Spotify no longer has,
    // say) gives an unreadable reading, and the playback queue lives on.
    TrackReading execute(int process, const ReadingBudget& budget) override {
        @autoreleasepool {
            @try {
                return readCurrentTrack(process, budget);
            } @catch (NSException* exception) {
                (void)exception;
                spotify_ = nil;  // made anew by the next reading
                return {PlayerAnswer::none(NoPlaybackReason::unreadable), std::nullopt};
            }
        }
    }

  private:
    TrackReading readCurrentTrack(int process, const ReadingBudget& budget) {
        if (spotify_ == nil || process != process_) {
            spotify_ = [SBApplication applicationWithProcessIdentifier:process];
            process_ = process;
            if (spotify_ == nil) {
                // Gone meanwhile, or no scripting interface.
                return {PlayerAnswer::none(NoPlaybackReason::notRunning), std::nullopt};
            }
            spotify_.delegate = errors_;
        }
        errors_->failed = NO;
        errors_->code = 0;
        bool outOfTime = false;
        // Each property is one event, given what is left of the budget.
        const auto ask = [&](id object, NSString* property) -> id {
            if (errors_->failed || outOfTime) {
                return nil;
            }
            const std::optional<long> ticks = budget.ticksLeft();
            if (!ticks) {
                outOfTime = true;
                return nil;
            }
            spotify_.timeout = *ticks;
            id value = [object valueForKey:property];
            return errors_->failed ? nil : value;
        };
        id track = ask(spotify_, @"currentTrack");
        PlayerReply reply;
        std::optional<std::string> trackIdAfter;
        if (track != nil) {
            reply.trackId = textOf(ask(track, @"id"));
            reply.name = textOf(ask(track, @"name"));
            reply.artists = textOf(ask(track, @"artist"));
            reply.album = textOf(ask(track, @"album"));
            reply.durationMs = numberOf(ask(track, @"duration"));
            reply.positionSeconds = numberOf(ask(spotify_, @"playerPosition"));
            reply.playing = playingOf(ask(spotify_, @"playerState"));
            reply.artUrl = textOf(ask(track, @"artworkUrl"));
            // "current track" is asked anew by every event: a change in between shows here.
            trackIdAfter = textOf(ask(track, @"id"));
        }
        if (errors_->failed) {
            const NoPlaybackReason reason =
                reasonOfFailedEvent(static_cast<std::int32_t>(errors_->code));
            if (reason == NoPlaybackReason::nothingLoaded) {
                return {PlayerAnswer::of(PlayerReply{}), std::nullopt};
            }
            return {PlayerAnswer::none(reason), std::nullopt};
        }
        if (outOfTime) {
            return {PlayerAnswer::none(NoPlaybackReason::notAnswering), std::nullopt};
        }
        if (track == nil) {
            return {PlayerAnswer::of(PlayerReply{}), std::nullopt};
        }
        return {PlayerAnswer::of(std::move(reply)), std::move(trackIdAfter)};
    }

    HTScriptingErrors* errors_;  // strong (ARC); the application object holds its delegate weakly
    SBApplication* spotify_ = nil;
    std::optional<int> process_;
};

}  // namespace

std::unique_ptr<SpotifyPlayerQuery> makeSpotifyPlayerQuery() {
    return std::make_unique<ScriptingBridgePlayerQuery>();
}

}  // namespace hummingtide
