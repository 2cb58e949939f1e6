#pragma once

// What the stand-in player needs of sdbus-c++ beyond what the helper uses: an object of its own on
// the bus, its interfaces, its signals and a name; spelt alike for 1.x and 2.x, as
// platform/linux/sdbus_compat.h does for the rest.

#include "platform/linux/sdbus_compat.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hummingtide::dbus {

inline std::unique_ptr<sdbus::IObject> createObject(sdbus::IConnection& connection,
                                                    const std::string& objectPath) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
    return sdbus::createObject(connection, sdbus::ObjectPath(objectPath));
#else
    return sdbus::createObject(connection, objectPath);
#endif
}

inline sdbus::Signal createSignal(sdbus::IObject& object, const std::string& interfaceName,
                                  const std::string& signalName) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
    return object.createSignal(sdbus::InterfaceName(interfaceName), sdbus::SignalName(signalName));
#else
    return object.createSignal(interfaceName, signalName);
#endif
}

inline void requestName(sdbus::IConnection& connection, const std::string& name) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
    connection.requestName(sdbus::ServiceName(name));
#else
    connection.requestName(name);
#endif
}

inline void releaseName(sdbus::IConnection& connection, const std::string& name) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
    connection.releaseName(sdbus::ServiceName(name));
#else
    connection.releaseName(name);
#endif
}

// The members of one interface of an object, exported by add(). Once every interface is added,
// finishRegistration() makes the object's interfaces visible on the bus.
class InterfaceRegistration {
  public:
    InterfaceRegistration(sdbus::IObject& object, std::string interfaceName)
        : object_(object), interfaceName_(std::move(interfaceName)) {}

    // A read-only property whose D-Bus type is that of what `getter` returns.
    template <typename Getter>
    InterfaceRegistration& property(const std::string& name, Getter getter) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
        items_.emplace_back(sdbus::registerProperty(name).withGetter(std::move(getter)));
#else
        object_.registerProperty(name).onInterface(interfaceName_).withGetter(std::move(getter));
#endif
        return *this;
    }

    // A read-only property of the D-Bus type `signature`, whose getter writes the value itself.
    InterfaceRegistration& property(const std::string& name, const std::string& signature,
                                    std::function<void(sdbus::PropertyGetReply&)> getter) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
        items_.emplace_back(sdbus::PropertyVTableItem{
            sdbus::PropertyName(name), sdbus::Signature(signature), std::move(getter), {}, {}});
#else
        object_.registerProperty(interfaceName_, name, signature, std::move(getter));
#endif
        return *this;
    }

    template <typename Method>
    InterfaceRegistration& method(const std::string& name, Method method) {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
        items_.emplace_back(sdbus::registerMethod(name).implementedAs(std::move(method)));
#else
        object_.registerMethod(name).onInterface(interfaceName_).implementedAs(std::move(method));
#endif
        return *this;
    }

    void add() {
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
        object_.addVTable(sdbus::InterfaceName(interfaceName_), std::move(items_));
        items_.clear();
#endif
    }

  private:
    sdbus::IObject& object_;
    std::string interfaceName_;
#if HUMMINGTIDE_SDBUS_MAJOR >= 2
    std::vector<sdbus::VTableItem> items_;
#endif
};

inline void finishRegistration([[maybe_unused]] sdbus::IObject& object) {
#if HUMMINGTIDE_SDBUS_MAJOR < 2
    object.finishRegistration();
#endif
}

}  // namespace hummingtide::dbus
