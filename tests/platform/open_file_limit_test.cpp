#include "platform/open_file_limit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#if defined(__APPLE__)
#include <sys/syslimits.h>
#endif

#include <algorithm>

namespace hummingtide {
namespace {

rlimit openFileLimit() {
    rlimit limit{};
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    return limit;
}

TEST(OpenFileLimitTest, TheSoftLimitIsRaisedToTheHardLimit) {
    const rlimit original = openFileLimit();
    rlimit lowered = original;
    lowered.rlim_cur = std::min<rlim_t>(64, original.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

#if defined(__APPLE__)
    const rlim_t expected = std::min<rlim_t>(original.rlim_max, OPEN_MAX);
#else
    const rlim_t expected = original.rlim_max;
#endif
    raiseOpenFileLimit();
    const rlimit raised = openFileLimit();
    EXPECT_EQ(raised.rlim_cur, expected);
    EXPECT_EQ(raised.rlim_max, original.rlim_max);

    raiseOpenFileLimit();  // already there: nothing changes
    EXPECT_EQ(openFileLimit().rlim_cur, expected);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
}

}  // namespace
}  // namespace hummingtide
