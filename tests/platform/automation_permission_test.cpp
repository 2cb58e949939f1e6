#include "platform/automation_permission.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace hummingtide::testing {
namespace {

// A system whose running player and answer the test sets, and which counts what it is asked.
struct FakeSystem {
    std::optional<int> running;
    bool refuses = false;
    std::vector<int> asked;

    AutomationPermission::System system() {
        return {.runningPlayer = [this] { return running; },
                .refuses =
                    [this](int process) {
                        asked.push_back(process);
                        return refuses;
                    }};
    }
};

TEST(AutomationPermission, NothingIsAskedWhileThePlayerIsNotRunning) {
    FakeSystem fake;
    AutomationPermission permission(fake.system());
    fake.refuses = true;
    EXPECT_FALSE(permission.refused());
    EXPECT_FALSE(permission.refused());
    EXPECT_TRUE(fake.asked.empty());
}

TEST(AutomationPermission, TheAnswerIsKeptForTheSameProcess) {
    FakeSystem fake;
    AutomationPermission permission(fake.system());
    fake.running = 101;
    fake.refuses = true;
    EXPECT_TRUE(permission.refused());
    EXPECT_TRUE(permission.refused());
    EXPECT_EQ(fake.asked, std::vector<int>{101});

    // The player quit: nothing is asked. It came back as another process: asked again.
    fake.running.reset();
    EXPECT_FALSE(permission.refused());
    fake.running = 202;
    fake.refuses = false;
    EXPECT_FALSE(permission.refused());
    EXPECT_EQ(fake.asked, (std::vector<int>{101, 202}));
}

TEST(AutomationPermission, ARefusedReadingMakesItAskAgain) {
    FakeSystem fake;
    AutomationPermission permission(fake.system());
    fake.running = 101;
    EXPECT_FALSE(permission.refused());
    // The user switched the permission off in the system's settings; the next reading is refused.
    fake.refuses = true;
    EXPECT_FALSE(permission.refused());  // kept: nothing said it changed
    permission.readingRefused();
    EXPECT_TRUE(permission.refused());
    EXPECT_EQ(fake.asked, (std::vector<int>{101, 101}));
}

}  // namespace
}  // namespace hummingtide::testing
