#pragma once

#include <string_view>

namespace hummingtide {

// `text` without the leading and trailing characters that appear in `characters`.
constexpr std::string_view trimmed(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

}  // namespace hummingtide
