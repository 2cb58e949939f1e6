#pragma once

#include "platform/player_query.h"

#include <optional>
#include <string>

namespace hummingtide::testing {

// Reply items as the scripting bridge hands them over, for building replies in tests.
inline std::optional<ReplyItem> textItem(std::string text) {
    ReplyItem item;
    item.text = std::move(text);
    return item;
}

inline std::optional<ReplyItem> numberItem(double number) {
    ReplyItem item;
    item.number = number;
    return item;
}

inline std::optional<ReplyItem> flagItem(bool flag) {
    ReplyItem item;
    item.flag = flag;
    return item;
}

// An item that is there but has no text form (e.g. a number where text was expected).
inline std::optional<ReplyItem> itemWithoutText() {
    return ReplyItem{};
}

inline const std::optional<ReplyItem> kMissingItem = std::nullopt;

}  // namespace hummingtide::testing
