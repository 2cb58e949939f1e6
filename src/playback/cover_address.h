#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hummingtide {

// Longer than any real cover address (Spotify's are about 64 bytes) and the length up to which
// browsers and servers have long accepted URLs, so no real address is lost; anything longer is not
// a cover address, and would otherwise grow every answer a page polls once a second.
inline constexpr std::size_t kCoverAddressMaxLength = 2048;

// The player's cover image address as a page may load it: an https URL with a host, written in URL
// characters only, at most kCoverAddressMaxLength bytes, kept unchanged but for its scheme, which
// is written in lower case, and except that an address on
// https://open.spotify.com/image/, which no longer serves images, becomes the same image's on
// https://i.scdn.co/image/. Anything else is nothing:
// file: (a page would be shown the user's folders), data:, http:, a relative path, or text that is
// no URL.
std::optional<std::string> coverAddressFrom(std::string_view text);

}  // namespace hummingtide
