#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace hummingtide::testing {

// Long enough for anything that is going to happen on a loaded machine; a test that expects a
// condition to come true waits this long before it fails.
inline constexpr std::chrono::milliseconds kEventuallyLimit{10'000};

// Waits, without running any event loop, until `condition` holds; a failure that says how long
// it waited when `limit` passes first. For what another thread or process brings about.
template <typename Condition>
::testing::AssertionResult holdsWithin(
    Condition condition, std::chrono::milliseconds limit = kEventuallyLimit,
    std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return ::testing::AssertionFailure() << "still not so after " << limit.count() << " ms";
        }
        std::this_thread::sleep_for(step);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace hummingtide::testing
