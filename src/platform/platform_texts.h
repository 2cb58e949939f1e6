#pragma once

#include <string_view>

namespace hummingtide {

#if defined(__APPLE__)
inline constexpr std::string_view kPlatformName = "macos";
inline constexpr std::string_view kPlatformSubtitle = "Mac playback helper";
inline constexpr std::string_view kLoginItemFailureText =
    "Launch-at-login could not be changed. Check Login Items in System Settings.";
#else
inline constexpr std::string_view kPlatformName = "linux";
inline constexpr std::string_view kPlatformSubtitle = "Linux playback helper";
inline constexpr std::string_view kLoginItemFailureText =
    "Launch-at-login could not be changed. Check that the autostart folder ~/.config/autostart "
    "can be written.";
#endif

}  // namespace hummingtide
