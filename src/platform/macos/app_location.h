#pragma once

#include "platform/login_items.h"

#include <string_view>

namespace hummingtide {

// Where the bundle at `bundlePath` runs from. `translocated` is what the system said of the
// bundle's URL (false when it could not say); `onReadOnlyVolume` whether the bundle's volume is
// mounted read-only, as a disk image is (an external drive under /Volumes is not). Plain C++, so
// that it is tested on every system.
AppLocation appLocationOf(std::string_view bundlePath, bool translocated, bool onReadOnlyVolume);

}  // namespace hummingtide
