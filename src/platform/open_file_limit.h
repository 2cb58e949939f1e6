#pragma once

#include <sys/resource.h>

namespace hummingtide {

// Enough descriptors for many connections at once; the head deadline closes idle ones within
// seconds, so the server never needs more.
inline constexpr rlim_t kWantedOpenFiles = 8192;

// Raises the soft limit on open descriptors to kWantedOpenFiles (at most the hard limit), so that
// many connections at once cannot run the helper out of descriptors at the usual soft limit of
// 1,024 (Linux) or 256 (macOS). A soft limit already that high is left alone, and so is every
// limit on failure. Programs the helper starts (the browser that opens the website) inherit the
// result, so it stays modest rather than going up to the hard limit.
void raiseOpenFileLimit();

}  // namespace hummingtide
