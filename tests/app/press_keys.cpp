// Presses keys in a headless mutter as a user at its keyboard would, through mutter's remote
// desktop service on the session bus named by DBUS_SESSION_BUS_ADDRESS, so that the compositor's
// own key bindings (Alt+F4 closes the focused window, Alt+Tab activates the next one) reach the
// windows as they would on a desktop.
//   hummingtide-press-keys CHORD...    (a chord: key names joined by '+', as Alt+F4)
// Exits 0 once every chord has been pressed and released; 2 when the bus has no remote desktop
// service (mutter built without it); 1 when a key name is unknown or mutter refuses.
#include "platform/linux/sdbus_compat.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

// X keysyms of the keys the tests press.
std::optional<std::uint32_t> keysym(const std::string& name) {
    static const std::map<std::string, std::uint32_t> known{
        {"Alt", 0xffe9},
        {"Tab", 0xff09},
        {"F4", 0xffc1},
    };
    const auto found = known.find(name);
    return found == known.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::vector<std::uint32_t>> parseChord(const std::string& chord) {
    std::vector<std::uint32_t> keys;
    std::istringstream parts(chord);
    for (std::string name; std::getline(parts, name, '+');) {
        const auto key = keysym(name);
        if (!key) {
            std::fprintf(stderr, "unknown key \"%s\" in \"%s\"\n", name.c_str(), chord.c_str());
            return std::nullopt;
        }
        keys.push_back(*key);
    }
    return keys;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::vector<std::uint32_t>> chords;
    for (int i = 1; i < argc; ++i) {
        auto keys = parseChord(argv[i]);
        if (!keys) {
            return 1;
        }
        chords.push_back(std::move(*keys));
    }
    try {
        // The session lives as long as this connection: mutter ends it when its client goes.
        const auto connection = sdbus::createSessionBusConnection();
        const auto service = hummingtide::dbus::createProxy(*connection, kService,
                                                            "/org/gnome/Mutter/RemoteDesktop");
        sdbus::ObjectPath sessionPath;
        service->callMethod("CreateSession").onInterface(kService).storeResultsTo(sessionPath);
        const auto session = hummingtide::dbus::createProxy(*connection, kService, sessionPath);
        session->callMethod("Start").onInterface(kSessionInterface);
        for (const auto& keys : chords) {
            for (const std::uint32_t key : keys) {
                session->callMethod("NotifyKeyboardKeysym")
                    .onInterface(kSessionInterface)
                    .withArguments(key, true);
            }
            for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
                session->callMethod("NotifyKeyboardKeysym")
                    .onInterface(kSessionInterface)
                    .withArguments(*key, false);
            }
            // Key bindings act on the compositor's next turn; chords must not run together.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        session->callMethod("Stop").onInterface(kSessionInterface);
    } catch (const sdbus::Error& error) {
        std::fprintf(stderr, "mutter's remote desktop: %s: %s\n", error.getName().c_str(),
                     error.getMessage().c_str());
        return error.getName() == "org.freedesktop.DBus.Error.ServiceUnknown" ? 2 : 1;
    }
    return 0;
}
