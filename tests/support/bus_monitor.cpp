#include "support/bus_monitor.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <stdexcept>

namespace hummingtide::testing {

namespace {

void check(int result, const char* what) {
    if (result < 0) {
        throw std::runtime_error(std::string("bus monitor: ") + what + ": " +
                                 std::strerror(-result));
    }
}

std::string textOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

BusMonitor::BusMonitor(const std::string& address) {
    try {
        check(sd_bus_new(&bus_), "sd_bus_new");
        check(sd_bus_set_address(bus_, address.c_str()), "address");
        check(sd_bus_set_bus_client(bus_, 1), "bus client");
        // A monitor only listens: sd-bus must not answer the calls it sees.
        check(sd_bus_set_monitor(bus_, 1), "monitor mode");
        check(sd_bus_start(bus_), "connect");

        sd_bus_message* call = nullptr;
        check(sd_bus_message_new_method_call(bus_, &call, "org.freedesktop.DBus",
                                             "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus.Monitoring", "BecomeMonitor"),
              "BecomeMonitor");
        int appended = sd_bus_message_append(call, "asu", 1, "type='method_call'", 0u);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int called = appended < 0 ? appended : sd_bus_call(bus_, call, 0, &error, nullptr);
        sd_bus_message_unref(call);
        sd_bus_error_free(&error);
        check(called, "BecomeMonitor");
    } catch (...) {
        sd_bus_flush_close_unref(bus_);
        throw;
    }
}

BusMonitor::~BusMonitor() {
    sd_bus_flush_close_unref(bus_);
}

std::optional<ObservedCall> BusMonitor::nextCall(const std::string& member,
                                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        sd_bus_message* message = nullptr;
        const int processed = sd_bus_process(bus_, &message);
        check(processed, "read");
        if (message != nullptr) {
            std::optional<ObservedCall> call;
            if (sd_bus_message_is_method_call(message, nullptr, member.c_str()) > 0) {
                call = ObservedCall{textOrEmpty(sd_bus_message_get_sender(message)),
                                    textOrEmpty(sd_bus_message_get_destination(message)), member,
                                    sd_bus_message_get_auto_start(message) > 0};
            }
            sd_bus_message_unref(message);
            if (call) {
                return call;
            }
        }
        if (processed > 0) {
            continue;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return std::nullopt;
        }
        check(sd_bus_wait(bus_,
                          static_cast<std::uint64_t>(
                              std::chrono::duration_cast<std::chrono::microseconds>(left).count())),
              "wait");
    }
}

}  // namespace hummingtide::testing
