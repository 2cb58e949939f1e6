/*
 * Sends one activation request over Qt's existing Wayland connection. It takes the display and
 * surface from Qt, finds the compositor's activation global through a private registry and event
 * queue, binds it and sends the token. Each call repeats the lookup and releases what it made on
 * return.
 */
#include "platform/window_system/linux/wayland_activation.h"

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QWindow>

#include <wayland-client.h>
#include <xdg-activation-v1-client-protocol.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace hummingtide {

namespace {

// Locals are destroyed in reverse order of declaration, so the proxies go before the queue they
// are attached to, which libwayland needs.
struct QueueDeleter {
    void operator()(wl_event_queue* queue) const { wl_event_queue_destroy(queue); }
};
struct WrapperDeleter {
    void operator()(void* wrapper) const { wl_proxy_wrapper_destroy(wrapper); }
};
struct RegistryDeleter {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};
struct ActivationDeleter {
    void operator()(xdg_activation_v1* activation) const { xdg_activation_v1_destroy(activation); }
};

// The registry's name for the compositor's xdg_activation_v1, if it has one.
struct ActivationGlobal {
    std::optional<std::uint32_t> name;
};

// Runs inside the round trip below, once for each global announced; data is the caller's
// ActivationGlobal, on its stack for that time.
void onGlobal(void* data, wl_registry* /*registry*/, std::uint32_t name, const char* interface,
              std::uint32_t /*version*/) {
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        static_cast<ActivationGlobal*>(data)->name = name;
    }
}

// Does nothing, but libwayland aborts on an event whose listener entry is null.
void onGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

bool activateWaylandWindow(QWindow& window, const QByteArray& token) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr) {
        return false;
    }
    auto* display = static_cast<wl_display*>(
        native->nativeResourceForIntegration(QByteArrayLiteral("wl_display")));
    auto* surface = static_cast<wl_surface*>(
        native->nativeResourceForWindow(QByteArrayLiteral("surface"), &window));
    if (display == nullptr || surface == nullptr) {
        return false;
    }
    // A queue of our own, so that Qt's event thread never dispatches our registry's events and
    // the round trip below dispatches none of Qt's.
    const std::unique_ptr<wl_event_queue, QueueDeleter> queue(wl_display_create_queue(display));
    if (!queue) {
        return false;
    }
    const std::unique_ptr<void, WrapperDeleter> displayOnQueue(wl_proxy_create_wrapper(display));
    if (!displayOnQueue) {
        return false;
    }
    // The registry made through the wrapper is on this queue from birth. Moved there only
    // afterwards, its first events could already have landed on the default queue.
    wl_proxy_set_queue(static_cast<wl_proxy*>(displayOnQueue.get()), queue.get());
    const std::unique_ptr<wl_registry, RegistryDeleter> registry(
        wl_display_get_registry(static_cast<wl_display*>(displayOnQueue.get())));
    if (!registry) {
        return false;
    }
    ActivationGlobal global;
    wl_registry_add_listener(registry.get(), &kRegistryListener, &global);
    // The compositor announces its globals before it answers the round trip's sync, so a name
    // still empty here means that it has no activation.
    if (wl_display_roundtrip_queue(display, queue.get()) < 0 || !global.name) {
        return false;
    }
    std::unique_ptr<xdg_activation_v1, ActivationDeleter> activation(
        static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry.get(), *global.name, &xdg_activation_v1_interface, 1)));
    if (!activation) {
        return false;
    }
    xdg_activation_v1_activate(activation.get(), token.constData(), surface);
    // Destroying the object queues a request of its own, so it comes before the flush to leave
    // together with the activation.
    activation.reset();
    return wl_display_flush(display) >= 0;
}

}  // namespace hummingtide
