#include "playback/wall_clock.h"

#include <chrono>

namespace hummingtide {

double systemWallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace hummingtide
