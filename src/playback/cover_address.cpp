#include "playback/cover_address.h"

#include "common/text.h"

#include <algorithm>

namespace hummingtide {

namespace {

constexpr std::string_view kScheme = "https://";
// Older Linux clients name covers at an address that no longer serves images; the same image is
// at Spotify's image host under the same identifier.
constexpr std::string_view kRetiredCoverPrefix = "https://open.spotify.com/image/";
constexpr std::string_view kCoverPrefix = "https://i.scdn.co/image/";

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDigits(std::string_view text) {
    return text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The characters a URI may hold (RFC 3986: unreserved, reserved and '%'), each '%' starting an
// escape of two hex digits. No spaces, quotes, angle brackets, controls or bytes beyond ASCII.
bool hasOnlyUrlCharacters(std::string_view text) {
    constexpr std::string_view kAllowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
        "-._~:/?#[]@!$&'()*+,;=%";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (kAllowed.find(text[i]) == std::string_view::npos) {
            return false;
        }
        if (text[i] == '%' &&
            (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))) {
            return false;
        }
    }
    return true;
}

// The authority names a host: user information aside, a name or an [IPv6] literal that is not
// empty, then at most a numeric port.
bool namesAHost(std::string_view authority) {
    const std::size_t at = authority.rfind('@');
    const std::string_view hostAndPort =
        at == std::string_view::npos ? authority : authority.substr(at + 1);
    std::size_t hostEnd = 0;
    if (hostAndPort.starts_with('[')) {
        hostEnd = hostAndPort.find(']');
        if (hostEnd == std::string_view::npos || hostEnd == 1) {
            return false;
        }
        ++hostEnd;
    } else {
        hostEnd = std::min(hostAndPort.find(':'), hostAndPort.size());
        if (hostEnd == 0) {
            return false;
        }
    }
    const std::string_view rest = hostAndPort.substr(hostEnd);
    return rest.empty() || (rest.starts_with(':') && isDigits(rest.substr(1)));
}

}  // namespace

std::optional<std::string> coverAddressFrom(std::string_view text) {
    if (text.size() > kCoverAddressMaxLength || text.size() <= kScheme.size()) {
        return std::nullopt;
    }
    if (!equalsIgnoringCase(text.substr(0, kScheme.size()), kScheme) ||
        !hasOnlyUrlCharacters(text)) {
        return std::nullopt;
    }
    const std::string_view afterScheme = text.substr(kScheme.size());
    if (!namesAHost(afterScheme.substr(0, afterScheme.find_first_of("/?#")))) {
        return std::nullopt;
    }
    if (text.size() > kRetiredCoverPrefix.size() &&
        equalsIgnoringCase(text.substr(0, kRetiredCoverPrefix.size()), kRetiredCoverPrefix)) {
        return std::string(kCoverPrefix) + std::string(text.substr(kRetiredCoverPrefix.size()));
    }
    // The scheme in the case the contract promises (a scheme is case-insensitive, so the address
    // is the same).
    return std::string(kScheme) + std::string(afterScheme);
}

}  // namespace hummingtide
