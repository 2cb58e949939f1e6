#include "platform/macos/automation_permission.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace hummingtide::testing {
namespace {

using namespace std::chrono_literals;
using Consent = AutomationConsent;

// The system's side: the answer it gives without prompting, and a prompt that waits, as the real
// one does, until the test answers for the user. Counts what it is asked; its clock moves only
// when the test moves it. Shared with the permission, whose prompt may outlast the test.
class FakeSystem : public std::enable_shared_from_this<FakeSystem> {
  public:
    AutomationPermission::System system() {
        return {.determine = [self = shared_from_this()](
                                 int process,
                                 bool askUser) { return self->determine(process, askUser); },
                .now =
                    [self = shared_from_this()] {
                        return AutomationPermission::Clock::time_point(
                            AutomationPermission::Clock::duration(self->now_.load()));
                    }};
    }

    void answerQuietly(std::optional<Consent> answer) {
        std::lock_guard lock(mutex_);
        quietAnswer_ = answer;
    }
    // The user answers the prompt that is up.
    void userAnswers(std::optional<Consent> answer) {
        std::lock_guard lock(mutex_);
        promptAnswer_ = answer;
        changed_.notify_all();
    }
    bool waitForPrompts(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return prompts_.size() >= count; });
    }
    void advance(std::chrono::steady_clock::duration by) { now_ += by.count(); }

    std::vector<int> quietQuestions() const {
        std::lock_guard lock(mutex_);
        return quietQuestions_;
    }
    std::vector<int> prompts() const {
        std::lock_guard lock(mutex_);
        return prompts_;
    }

  private:
    std::optional<Consent> determine(int process, bool askUser) {
        std::unique_lock lock(mutex_);
        if (!askUser) {
            quietQuestions_.push_back(process);
            return quietAnswer_;
        }
        prompts_.push_back(process);
        changed_.notify_all();
        changed_.wait(lock, [&] { return promptAnswer_.has_value(); });
        return *std::exchange(promptAnswer_, std::nullopt);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Consent> quietAnswer_;
    std::optional<std::optional<Consent>> promptAnswer_;
    std::vector<int> quietQuestions_;
    std::vector<int> prompts_;
    std::atomic<std::chrono::steady_clock::rep> now_{0};
};

// Counts the answered prompts it hears of.
struct DecidedListener {
    std::mutex mutex;
    std::condition_variable heard;
    int calls = 0;

    void listenTo(AutomationPermission& permission) {
        permission.listen([this] {
            std::lock_guard lock(mutex);
            ++calls;
            heard.notify_all();
        });
    }
    int count() {
        std::lock_guard lock(mutex);
        return calls;
    }
    bool waitForCalls(int count) {
        std::unique_lock lock(mutex);
        return heard.wait_for(lock, 5s, [&] { return calls >= count; });
    }
};

TEST(AutomationPermission, AQuietAnswerIsKeptForTheProcessItIsAbout) {
    struct Case {
        const char* name;
        std::optional<Consent> quietAnswer;
        Consent consent;
        std::vector<int> quietQuestionsForTwoReadings;
    };
    const Case cases[] = {
        {"allowed", Consent::allowed, Consent::allowed, {101}},
        {"refused", Consent::refused, Consent::refused, {101}},
        // The system could not say (the process went away, say): no event yet, and the next
        // reading asks again.
        {"no answer", std::nullopt, Consent::unclear, {101, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fake = std::make_shared<FakeSystem>();
        AutomationPermission permission(fake->system());
        fake->answerQuietly(c.quietAnswer);
        EXPECT_EQ(permission.consentFor(101), c.consent);
        EXPECT_EQ(permission.consentFor(101), c.consent);
        EXPECT_EQ(fake->quietQuestions(), c.quietQuestionsForTwoReadings);
        EXPECT_TRUE(fake->prompts().empty());

        // Another process of the player: what was kept was about the one before.
        fake->answerQuietly(Consent::allowed);
        EXPECT_EQ(permission.consentFor(202), Consent::allowed);
        EXPECT_EQ(fake->quietQuestions().back(), 202);
    }
}

TEST(AutomationPermission, TheReadingsWaitWithoutPromptingWhileTheUserDecides) {
    const auto fake = std::make_shared<FakeSystem>();
    AutomationPermission permission(fake->system());
    DecidedListener decided;
    decided.listenTo(permission);
    fake->answerQuietly(Consent::undecided);

    // The first reading starts the prompt elsewhere and returns at once; later readings neither
    // ask the system nor prompt again while it is up, however long the user takes.
    EXPECT_EQ(permission.consentFor(101), Consent::undecided);
    ASSERT_TRUE(fake->waitForPrompts(1));
    fake->advance(1h);
    EXPECT_EQ(permission.consentFor(101), Consent::undecided);
    EXPECT_EQ(permission.consentFor(101), Consent::undecided);
    EXPECT_EQ(fake->quietQuestions(), std::vector<int>{101});
    EXPECT_EQ(fake->prompts(), std::vector<int>{101});
    EXPECT_EQ(decided.count(), 0);

    // The user allows: the listener hears it, and the next reading goes through unasked.
    fake->userAnswers(Consent::allowed);
    ASSERT_TRUE(decided.waitForCalls(1));
    EXPECT_EQ(permission.consentFor(101), Consent::allowed);
    EXPECT_EQ(fake->quietQuestions(), std::vector<int>{101});
    EXPECT_EQ(fake->prompts(), std::vector<int>{101});
}

TEST(AutomationPermission, ARefusalIsLookedAtAgainOnlyQuietly) {
    const auto fake = std::make_shared<FakeSystem>();
    AutomationPermission permission(fake->system());
    DecidedListener decided;
    decided.listenTo(permission);
    fake->answerQuietly(Consent::undecided);
    EXPECT_EQ(permission.consentFor(101), Consent::undecided);
    ASSERT_TRUE(fake->waitForPrompts(1));
    fake->userAnswers(Consent::refused);
    ASSERT_TRUE(decided.waitForCalls(1));

    fake->answerQuietly(Consent::refused);
    EXPECT_EQ(permission.consentFor(101), Consent::refused);
    EXPECT_EQ(fake->quietQuestions(), std::vector<int>{101});

    // Kept until the recheck interval has passed; then asked without a prompt.
    fake->advance(AutomationPermission::kRecheckAfter - 1ms);
    EXPECT_EQ(permission.consentFor(101), Consent::refused);
    EXPECT_EQ(fake->quietQuestions().size(), 1U);
    fake->advance(1ms);
    EXPECT_EQ(permission.consentFor(101), Consent::refused);
    EXPECT_EQ(fake->quietQuestions().size(), 2U);

    // The user allowed it in the system's settings and came back to the window.
    fake->answerQuietly(Consent::allowed);
    permission.userMayHaveChangedIt();
    EXPECT_EQ(permission.consentFor(101), Consent::allowed);
    EXPECT_EQ(fake->quietQuestions().size(), 3U);
    EXPECT_EQ(fake->prompts().size(), 1U);
}

TEST(AutomationPermission, ARefusedReadingIsKeptUntilTheUserMayHaveChangedIt) {
    const auto fake = std::make_shared<FakeSystem>();
    AutomationPermission permission(fake->system());
    fake->answerQuietly(Consent::allowed);
    EXPECT_EQ(permission.consentFor(101), Consent::allowed);
    // Switched off in the system's settings: the next event is refused.
    permission.readingRefused(101);
    EXPECT_EQ(permission.consentFor(101), Consent::refused);
    EXPECT_EQ(fake->quietQuestions(), std::vector<int>{101});

    permission.userMayHaveChangedIt();
    EXPECT_EQ(permission.consentFor(101), Consent::allowed);
    EXPECT_EQ(fake->quietQuestions(), (std::vector<int>{101, 101}));
}

TEST(AutomationPermission, APromptThatCameBackUnansweredIsNotShownAgainUnasked) {
    const auto fake = std::make_shared<FakeSystem>();
    AutomationPermission permission(fake->system());
    DecidedListener decided;
    decided.listenTo(permission);
    fake->answerQuietly(Consent::undecided);
    EXPECT_EQ(permission.consentFor(101), Consent::undecided);
    ASSERT_TRUE(fake->waitForPrompts(1));
    fake->userAnswers(Consent::undecided);
    ASSERT_TRUE(decided.waitForCalls(1));

    fake->advance(1h);
    EXPECT_EQ(permission.consentFor(101), Consent::undecided);
    EXPECT_EQ(fake->prompts().size(), 1U);

    // The window came on screen: the user is there to answer.
    permission.userMayHaveChangedIt();
    EXPECT_EQ(permission.consentFor(101), Consent::undecided);
    ASSERT_TRUE(fake->waitForPrompts(2));
    fake->userAnswers(Consent::allowed);
    ASSERT_TRUE(decided.waitForCalls(2));
    EXPECT_EQ(permission.consentFor(101), Consent::allowed);
}

// Some macOS versions answer "would need consent" for a target the user refused: a kept refusal
// stays one, and the prompt comes again only when the user comes back to the helper.
TEST(AutomationPermission, ARefusalLookedAtAgainDoesNotBringThePromptBack) {
    const auto fake = std::make_shared<FakeSystem>();
    AutomationPermission permission(fake->system());
    fake->answerQuietly(Consent::refused);
    EXPECT_EQ(permission.consentFor(101), Consent::refused);

    fake->answerQuietly(Consent::undecided);
    for (int recheck = 0; recheck < 3; ++recheck) {
        fake->advance(AutomationPermission::kRecheckAfter);
        EXPECT_EQ(permission.consentFor(101), Consent::refused) << recheck;
    }
    EXPECT_EQ(fake->quietQuestions().size(), 4U);
    EXPECT_TRUE(fake->prompts().empty());

    permission.userMayHaveChangedIt();
    EXPECT_EQ(permission.consentFor(101), Consent::undecided);
    ASSERT_TRUE(fake->waitForPrompts(1));
    fake->userAnswers(Consent::allowed);
}

// Any answer but allowed, refused or undecided: no event for a while, then readings go ahead, so
// that a macOS that never answers the check cleanly still gets them.
TEST(AutomationPermission, ASystemThatCannotSayIsAskedAgainThenReadAnyway) {
    const auto fake = std::make_shared<FakeSystem>();
    AutomationPermission permission(fake->system());
    fake->answerQuietly(std::nullopt);
    EXPECT_EQ(permission.consentFor(101), Consent::unclear);
    fake->advance(AutomationPermission::kReadAnywayAfter - 1ms);
    EXPECT_EQ(permission.consentFor(101), Consent::unclear);
    EXPECT_EQ(fake->quietQuestions().size(), 2U);
    fake->advance(1ms);
    EXPECT_EQ(permission.consentFor(101), Consent::allowed);
    // A refused event is then kept as a refusal.
    permission.readingRefused(101);
    EXPECT_EQ(permission.consentFor(101), Consent::refused);

    // Another process starts over, and a clear answer ends the wait.
    EXPECT_EQ(permission.consentFor(202), Consent::unclear);
    fake->advance(AutomationPermission::kReadAnywayAfter / 2);
    fake->answerQuietly(Consent::allowed);
    EXPECT_EQ(permission.consentFor(202), Consent::allowed);
    EXPECT_TRUE(fake->prompts().empty());
}

TEST(AutomationPermission, GoingAwayDoesNotWaitForThePrompt) {
    const auto fake = std::make_shared<FakeSystem>();
    DecidedListener decided;
    {
        AutomationPermission permission(fake->system());
        decided.listenTo(permission);
        fake->answerQuietly(Consent::undecided);
        EXPECT_EQ(permission.consentFor(101), Consent::undecided);
        ASSERT_TRUE(fake->waitForPrompts(1));
    }
    // Answered after the permission has gone: nobody hears of it.
    fake->userAnswers(Consent::allowed);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(decided.count(), 0);
}

}  // namespace
}  // namespace hummingtide::testing
