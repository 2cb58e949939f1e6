#pragma once

#include <functional>

namespace hummingtide {

// Wall-clock seconds since the Unix epoch.
using WallClock = std::function<double()>;
double systemWallClock();

}  // namespace hummingtide
