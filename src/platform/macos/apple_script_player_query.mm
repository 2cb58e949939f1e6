// The player query on macOS: the query script run through NSAppleScript, its reply descriptors read
// into reply items. Objective-C stays in this file; the rest of the code sees only PlayerQuery.

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include "platform/macos/player_query_script.h"
#include "platform/macos/spotify_application.h"
#include "platform/player_query.h"

#include <memory>
#include <optional>
#include <string>

#if !__has_feature(objc_arc)
#error "apple_script_player_query.mm must be compiled with -fobjc-arc"
#endif

namespace hummingtide {

namespace {

// Compiling the script's `tell` without Spotify installed makes the scripting bridge ask the user
// where it is, at every reading. Launch Services answers from any thread.
bool spotifyInstalled() {
    NSURL* application = [NSWorkspace.sharedWorkspace
        URLForApplicationWithBundleIdentifier:@(kSpotifyBundleIdentifier)];
    return application != nil;
}

std::optional<ReplyItem> replyItemFrom(NSAppleEventDescriptor* descriptor) {
    if (descriptor == nil) {
        return std::nullopt;
    }
    ReplyItem item;
    if (NSString* text = descriptor.stringValue) {
        const char* utf8 = text.UTF8String;
        if (utf8 != nullptr) {
            item.text = std::string(utf8);
        }
    }
    item.number = descriptor.doubleValue;
    item.flag = descriptor.booleanValue;
    return item;
}

class AppleScriptPlayerQuery final : public PlayerQuery {
  public:
    explicit AppleScriptPlayerQuery(NSAppleScript* script) : script_(script) {}

    ~AppleScriptPlayerQuery() override {
        // Releasing the script may autorelease what it holds; drain that here, not in whatever
        // pool the destroying thread happens to have.
        @autoreleasepool {
            script_ = nil;
        }
    }

    std::optional<PlayerReply> execute() override {
        @autoreleasepool {
            if (!spotifyInstalled()) {
                return PlayerReply{};  // as when the player is not running; the script is not run
            }
            NSDictionary<NSString*, id>* errorInfo = nil;
            NSAppleEventDescriptor* reply = [script_ executeAndReturnError:&errorInfo];
            if (reply == nil || errorInfo != nil) {
                return std::nullopt;
            }
            // Descriptor lists count from 1; an index past the end gives nil, read as missing.
            const NSInteger count = reply.numberOfItems;
            PlayerReply items;
            items.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
            for (NSInteger index = 1; index <= count; ++index) {
                items.push_back(replyItemFrom([reply descriptorAtIndex:index]));
            }
            return items;
        }
    }

  private:
    NSAppleScript* script_;  // strong (ARC); made once, reused by every reading
};

}  // namespace

std::unique_ptr<PlayerQuery> makePlatformPlayerQuery() {
    @autoreleasepool {
        NSString* source = [[NSString alloc] initWithBytes:kPlayerQueryScript.data()
                                                    length:kPlayerQueryScript.size()
                                                  encoding:NSUTF8StringEncoding];
        if (source == nil) {
            return nullptr;
        }
        NSAppleScript* script = [[NSAppleScript alloc] initWithSource:source];
        if (script == nil) {
            return nullptr;
        }
        return std::make_unique<AppleScriptPlayerQuery>(script);
    }
}

}  // namespace hummingtide
