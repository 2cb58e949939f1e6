#pragma once

#include <string_view>

namespace hummingtide {

// Every text the shell shows: the window's, the menu-bar item's and the alerts', those that differ
// per system at the end.

// The window's title, and the message text of every alert.
inline constexpr const char* kHelperTitle = "Hummingtide Helper";

inline constexpr const char* kServerFailureText =
    "The local playback server could not start. Quit any other Hummingtide helper and try again.";

inline constexpr const char* kNoSongText = "Play something in Spotify";
// The song line when nothing can be read, by why (the refusal's text is per platform).
inline constexpr const char* kPlayerNotRunningText = "Open Spotify and play something";
inline constexpr const char* kPlayerNotAnsweringText = "Spotify is not responding";
inline constexpr const char* kPlayerUnreadableText = "Spotify's answer could not be read";
// While the system asks the user whether the helper may control Spotify.
inline constexpr const char* kPlayerPermissionPendingText =
    "Waiting for your permission to read Spotify";
// The song line's first line for an advertisement.
inline constexpr const char* kAdvertisementText = "Advertisement";
inline constexpr const char* kStatusText = "Helper running \u00B7 No Spotify Web API";
inline constexpr const char* kServerNotRunningText = "Local server not running";
// The helper serves 127.0.0.1 but another program took [::1] first, so `localhost` is not it.
inline constexpr const char* kLocalhostNotServedText =
    "Helper running on 127.0.0.1 \u00B7 localhost reaches another program";
inline constexpr const char* kFooterText = "Local only \u00B7 Lightweight \u00B7 Open source";

inline constexpr const char* kShowWindowTitle = "Open Hummingtide Helper";
inline constexpr const char* kOpenWebsiteTitle = "Open Hummingtide Website";
inline constexpr const char* kQuitTitle = "Quit";

// The window's controls; "&" marks the mnemonic (Alt with the letter), which macOS does not use
// and Qt leaves out there, as it does from the names screen readers read.
inline constexpr const char* kWebsiteButtonTitle = "&Open Hummingtide";
inline constexpr const char* kHideToMenuBarTitle = "&Hide to menu bar";
// The hide button where no tray holds the menu-bar item: the window goes to the taskbar instead.
inline constexpr const char* kMinimizeTitle = "&Minimize";
inline constexpr const char* kStartAtLoginTitle = "&Start at login";
// The menu-bar item's tool tip and accessible name.
inline constexpr const char* kStatusItemName = "Hummingtide";

// Where macOS runs the application from a disk image or from App Translocation's temporary copy,
// it refuses every registration at login; moving the application is what helps. Said at launch,
// and in place of the refused change's advice.
inline constexpr const char* kRunsFromDiskImageText =
    "Hummingtide Helper is running from its disk image, so it cannot start at login. Move "
    "Hummingtide Helper to Applications and open it from there.";
inline constexpr const char* kRunsTranslocatedText =
    "Hummingtide Helper is running from a temporary copy that macOS made of the download, so it "
    "cannot start at login. Move Hummingtide Helper to Applications and open it from there.";
inline constexpr const char* kLoginItemMoveFirstText =
    "Launch-at-login could not be changed. Move Hummingtide Helper to Applications and open it "
    "from there.";

// The window's texts that differ per system: its subtitle, and those that send the user to the
// system's own settings.
#if defined(__APPLE__)
inline constexpr std::string_view kPlatformSubtitle = "Mac playback helper";
inline constexpr std::string_view kLoginItemFailureText =
    "Launch-at-login could not be changed. Check Login Items in System Settings.";
inline constexpr std::string_view kLoginItemApprovalText =
    "Start at login needs your approval. Turn on Hummingtide Helper in Login Items in System "
    "Settings.";
inline constexpr std::string_view kPlayerRefusedText =
    "Allow Spotify for Hummingtide Helper in System Settings \u203A Privacy & Security \u203A "
    "Automation";
#else
inline constexpr std::string_view kPlatformSubtitle = "Linux playback helper";
inline constexpr std::string_view kLoginItemFailureText =
    "Launch-at-login could not be changed. Check that the autostart folder ~/.config/autostart "
    "can be written.";
inline constexpr std::string_view kLoginItemApprovalText =
    "Start at login needs your approval in your desktop's startup applications.";
inline constexpr std::string_view kPlayerRefusedText = "Spotify does not let the helper read it";
#endif

}  // namespace hummingtide
