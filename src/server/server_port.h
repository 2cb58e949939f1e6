#pragma once

#include <cstdint>

namespace hummingtide {

// The port the example page asks; a Host header may name it even when a test listens elsewhere.
inline constexpr std::uint16_t kServerPort = 8375;

}  // namespace hummingtide
