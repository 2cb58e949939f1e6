#include "platform/open_file_limit.h"

#include <sys/resource.h>

#if defined(__APPLE__)
#include <sys/syslimits.h>

#include <algorithm>
#endif

namespace hummingtide {

void raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    rlim_t wanted = limit.rlim_max;
#if defined(__APPLE__)
    // macOS refuses a soft limit above OPEN_MAX even when the hard limit is unlimited.
    wanted = std::min<rlim_t>(wanted, OPEN_MAX);
#endif
    if (limit.rlim_cur >= wanted) {
        return;
    }
    limit.rlim_cur = wanted;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace hummingtide
