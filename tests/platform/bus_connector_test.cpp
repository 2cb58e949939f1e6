/*
 * Checks, row by row, how the session bus address is derived from two environment variables,
 * giving both for each row so that their precedence shows.
 */
#include "platform/linux/bus_connector.h"
#include "support/scoped_environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace hummingtide::testing {
namespace {

TEST(SessionBusAddressTest, FollowsWhereSdBusLooksForTheSessionBus) {
    struct Case {
        const char* description;
        std::optional<std::string> busAddress;
        std::optional<std::string> runtimeDirectory;
        // Compared as an optional: no value matches only no value, so an empty address would fail
        // the rows that expect none.
        std::optional<std::string> expected;
    };
    // In the escaping row a comma, byte 0x2c, becomes %2c in lowercase hex, while the path's
    // slashes stay as they are.
    const Case cases[] = {
        {"the bus's own variable wins", "unix:path=/tmp/elsewhere", "/run/user/1000",
         "unix:path=/tmp/elsewhere"},
        {"else the runtime directory's socket", std::nullopt, "/run/user/1000",
         "unix:path=/run/user/1000/bus"},
        {"an empty variable counts as none", "", "/run/user/1000", "unix:path=/run/user/1000/bus"},
        {"bytes an address may not hold are escaped", std::nullopt, "/tmp/a b,c=d",
         "unix:path=/tmp/a%20b%2cc%3dd/bus"},
        {"a relative runtime directory is none", std::nullopt, "run/user", std::nullopt},
        {"neither: no bus", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Named, so that both last until the iteration ends; an unnamed temporary would be
        // destroyed before the address is asked for.
        const ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.runtimeDirectory);
        EXPECT_EQ(sessionBusAddressFromEnvironment(), c.expected);
    }
}

}  // namespace
}  // namespace hummingtide::testing
