#pragma once

#include <string_view>

namespace hummingtide {

// The product's public website, opened from the window and the menu.
inline constexpr std::string_view kWebsiteAddress = "https://hummingtide.app/";

// Its origin: the one origin whose pages may read the local server's answers.
inline constexpr std::string_view kWebsiteOrigin = "https://hummingtide.app";

}  // namespace hummingtide
