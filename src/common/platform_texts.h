#pragma once

#include <string_view>

namespace hummingtide {

#if defined(__APPLE__)
inline constexpr std::string_view kPlatformName = "macos";
inline constexpr std::string_view kPlatformSubtitle = "Mac playback helper";
inline constexpr std::string_view kLoginItemFailureText =
    "Launch-at-login could not be changed. Check Login Items in System Settings.";
// Texts that send the user to a place in System Settings.
inline constexpr std::string_view kLoginItemApprovalText =
    "Start at login needs your approval. Turn on Hummingtide Helper in Login Items in System "
    "Settings.";
inline constexpr std::string_view kPlayerRefusedText =
    "Allow Spotify for Hummingtide Helper in System Settings \u203A Privacy & Security \u203A "
    "Automation";
#else
inline constexpr std::string_view kPlatformName = "linux";
inline constexpr std::string_view kPlatformSubtitle = "Linux playback helper";
inline constexpr std::string_view kLoginItemFailureText =
    "Launch-at-login could not be changed. Check that the autostart folder ~/.config/autostart "
    "can be written.";
inline constexpr std::string_view kLoginItemApprovalText =
    "Start at login needs your approval in your desktop's startup applications.";
inline constexpr std::string_view kPlayerRefusedText = "Spotify does not let the helper read it";
#endif

}  // namespace hummingtide
