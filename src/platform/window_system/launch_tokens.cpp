/*
 * Reads both launch tokens from the environment, turning an unset, empty or unusable variable into
 * nullopt.
 */
#include "platform/window_system/launch_tokens.h"

namespace hummingtide {

namespace {

// Far more than any launcher's token.
constexpr qsizetype kMaxTokenSize = 1024;

std::optional<QByteArray> tokenFromEnvironment(const char* name) {
    const QByteArray value = qgetenv(name);
    return usableLaunchToken(value) ? std::optional(value) : std::nullopt;
}

}  // namespace

bool usableLaunchToken(const QByteArray& value) {
    if (value.isEmpty() || value.size() > kMaxTokenSize) {
        return false;
    }
    for (const char c : value) {
        // Without the cast, a byte such as 0xC3 would be negative where char is signed, and be
        // refused as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

LaunchTokens LaunchTokens::takeFromEnvironment() {
    LaunchTokens tokens{.activationToken = tokenFromEnvironment(kActivationTokenName),
                        .startupId = tokenFromEnvironment(kStartupIdName)};
    // Only after the read above, and also when the token was refused.
    qunsetenv(kActivationTokenName);
    return tokens;
}

}  // namespace hummingtide
