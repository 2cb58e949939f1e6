#pragma once

#include <string_view>

namespace hummingtide {

// The system this build runs on, as the health answer names it.
#if defined(__APPLE__)
inline constexpr std::string_view kPlatformName = "macos";
#else
inline constexpr std::string_view kPlatformName = "linux";
#endif

}  // namespace hummingtide
