#include "platform/linux/bus_connector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace hummingtide::testing {
namespace {

// Sets (or, with nothing, unsets) a variable for the life of the object.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        apply(value);
    }
    ~ScopedVariable() { apply(previous_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> previous_;
};

TEST(SessionBusAddressTest, FollowsWhereSdBusLooksForTheSessionBus) {
    struct Case {
        const char* description;
        std::optional<std::string> busAddress;
        std::optional<std::string> runtimeDirectory;
        std::optional<std::string> expected;
    };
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
        const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
        const ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtimeDirectory);
        EXPECT_EQ(sessionBusAddressFromEnvironment(), c.expected);
    }
}

}  // namespace
}  // namespace hummingtide::testing
