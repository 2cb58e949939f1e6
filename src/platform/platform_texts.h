#pragma once

#include <string_view>

namespace hummingtide {

#if defined(__APPLE__)
inline constexpr std::string_view kPlatformName = "macos";
inline constexpr std::string_view kPlatformSubtitle = "Mac playback helper";
#else
inline constexpr std::string_view kPlatformName = "linux";
inline constexpr std::string_view kPlatformSubtitle = "Linux playback helper";
#endif

}  // namespace hummingtide
