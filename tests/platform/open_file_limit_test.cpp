#include "platform/open_file_limit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace hummingtide {
namespace {

rlimit openFileLimit() {
    rlimit limit{};
    EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    return limit;
}

// The soft limit a program started now sees, as its shell reports it.
std::string softLimitOfAChild() {
    std::string output;
    if (FILE* child = ::popen("ulimit -Sn", "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, child) != nullptr) {
            output += buffer;
        }
        ::pclose(child);
    }
    return output;
}

struct LimitCase {
    const char* what;
    rlimit before;
    rlim_t expectedSoft;
};

// Sets the limits, raises them as the helper does at start and exits 0 when the helper and a
// program it starts then have the expected soft limit. Run in a child process of the test: a
// lowered hard limit cannot be raised again.
[[noreturn]] void raiseAndCheck(const LimitCase& c) {
    if (setrlimit(RLIMIT_NOFILE, &c.before) != 0) {
        std::fputs("could not set the limits before\n", stderr);
        std::exit(2);
    }
    raiseOpenFileLimit();
    const rlimit after = openFileLimit();
    const std::string childSees = softLimitOfAChild();
    std::fprintf(stderr, "soft %llu, hard %llu, a child sees %s",
                 static_cast<unsigned long long>(after.rlim_cur),
                 static_cast<unsigned long long>(after.rlim_max), childSees.c_str());
    const bool right = after.rlim_cur == c.expectedSoft && after.rlim_max == c.before.rlim_max &&
                       childSees == std::to_string(c.expectedSoft) + "\n";
    std::exit(right ? 0 : 1);
}

TEST(OpenFileLimitTest, TheSoftLimitIsRaisedAsFarAsTheServerNeedsAndChildrenInheritIt) {
    const rlim_t hard = openFileLimit().rlim_max;
    ASSERT_GE(hard, 4096U) << "the cases need room under the hard limit";
    std::vector<LimitCase> cases{
        {"from a low soft limit", {64, hard}, std::min(kWantedOpenFiles, hard)},
        {"up to a hard limit below the wanted figure", {64, 4096}, 4096},
        {"left alone when already there", {kWantedOpenFiles, hard}, kWantedOpenFiles},
    };
    if (hard > kWantedOpenFiles) {
        const rlim_t higher = std::min(hard, 2 * kWantedOpenFiles);
        cases.push_back({"never lowered", {higher, hard}, higher});
    }
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before.rlim_cur > c.before.rlim_max) {
            continue;
        }
        EXPECT_EXIT(raiseAndCheck(c), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace hummingtide
