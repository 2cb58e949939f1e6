#pragma once

// sdbus-c++ 1.x (Debian 12, Ubuntu 24.04) and 2.x (Debian 13, Ubuntu 25.04 on) spell a handful of
// calls differently: 2.x takes strong name types where 1.x takes strings, renames the dispatch
// call, hands a match handler its message by value, drops the floating-slot tag, and registers an
// object's interfaces as vtables. Whatever differs goes through here, so the code that talks to
// the bus reads, and behaves, the same on both. The build names the major version it found. What
// neither version offers (a call's no-auto-start flag) is reached here too, through sd-bus. What
// only the tests' stand-in player needs (an object to export) is in tests/support.

#include <sdbus-c++/sdbus-c++.h>
#include <systemd/sd-bus.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifndef HUMMINGTIDE_SDBUS_MAJOR
#error "HUMMINGTIDE_SDBUS_MAJOR must name sdbus-c++'s major version (link hummingtide_sdbus)"
#endif

namespace hummingtide::dbus {

inline std::unique_ptr<sdbus::IProxy> createProxy(sdbus::IConnection& connection,
                                                  const std::string& destination,
                                                  const std::string& objectPath) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
    return sdbus::createProxy(connection, sdbus::ServiceName(destination),
                              sdbus::ObjectPath(objectPath));
#else
    return sdbus::createProxy(connection, destination, objectPath);
#endif
}

inline sdbus::MethodCall createMethodCall(sdbus::IProxy& proxy, const std::string& interfaceName,
                                          const std::string& methodName) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
    return proxy.createMethodCall(sdbus::InterfaceName(interfaceName),
                                  sdbus::MethodName(methodName));
#else
    return proxy.createMethodCall(interfaceName, methodName);
#endif
}

// Handles one message that has arrived, without waiting; false when there was none.
inline bool processPendingEvent(sdbus::IConnection& connection) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
    return connection.processPendingEvent();
#else
    return connection.processPendingRequest();
#endif
}

// A match rule that lives as long as the connection; the handler is told only that a message
// matched.
inline void addMatch(sdbus::IConnection& connection, const std::string& rule,
                     std::function<void()> matched) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
    connection.addMatch(rule, [matched = std::move(matched)](sdbus::Message) { matched(); });
#else
    connection.addMatch(
        rule, [matched = std::move(matched)](sdbus::Message&) { matched(); }, sdbus::floating_slot);
#endif
}

// The sd-bus message beneath a message. sdbus-c++ keeps it in a protected member (the same in 1.x
// and 2.x) and offers neither the no-auto-start flag nor a way to pass over a value unread; both
// are plain sd-bus calls on it. A pointer to that member, formed in a class derived from Message,
// reaches it without a cast.
inline sd_bus_message* rawMessage(sdbus::Message& message) {
    struct Access : sdbus::Message {
        static void* of(sdbus::Message& message) { return message.*(&Access::msg_); }
    };
    return static_cast<sd_bus_message*>(Access::of(message));
}

inline sdbus::Error error(const std::string& name, const std::string& message) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
    return sdbus::Error(sdbus::Error::Name(name), message);
#else
    return sdbus::Error(name, message);
#endif
}

// The call may not start a service by bus activation: a name that nobody owns is answered with an
// error, whatever the bus could start for it.
inline void forbidAutoStart(sdbus::MethodCall& call) {
    if (sd_bus_message_set_auto_start(rawMessage(call), 0) < 0) {
        throw error("org.freedesktop.DBus.Error.Failed", "cannot set the no-auto-start flag");
    }
}

}  // namespace hummingtide::dbus
