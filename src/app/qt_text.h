#pragma once

#include <QString>

#include <string_view>

namespace hummingtide {

// Our texts are UTF-8 and need not end in a NUL, so the length goes with them.
inline QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace hummingtide
