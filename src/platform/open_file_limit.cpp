#include "platform/open_file_limit.h"

#if defined(__APPLE__)
#include <sys/syslimits.h>
#endif

#include <algorithm>

namespace hummingtide {

#if defined(__APPLE__)
static_assert(kWantedOpenFiles <= OPEN_MAX,
              "macOS refuses a soft limit above OPEN_MAX, even under an unlimited hard limit");
#endif

void raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    const rlim_t wanted = std::min(kWantedOpenFiles, limit.rlim_max);
    if (limit.rlim_cur >= wanted) {
        return;
    }
    limit.rlim_cur = wanted;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace hummingtide
