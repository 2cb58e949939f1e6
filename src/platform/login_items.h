#pragma once

#include <memory>

namespace hummingtide {

// Where the application runs from, as far as registering it at login goes: macOS registers no
// copy that runs from a mounted disk image or from the temporary copy App Translocation makes of
// an application opened straight from a download.
enum class AppLocation {
    installed,     // anywhere a registration can last (Applications, say)
    diskImage,     // a read-only volume under /Volumes
    translocated,  // App Translocation's randomized read-only path
};

// Registration of the application itself as a login item of the current user. The system keeps
// the registration; nothing about it is stored by the application.
class LoginItems {
  public:
    // The four states ServiceManagement's SMAppServiceStatus tells apart; XDG autostart knows
    // only the first two.
    enum class Status {
        notRegistered,
        enabled,
        requiresApproval,  // registered, waiting for the user's approval in System Settings
        notFound,          // the system cannot find the application's service
    };

    virtual ~LoginItems() = default;

    virtual Status status() const = 0;

    // Each reports whether the system accepted the change; the reason of a refusal is not kept.
    virtual bool registerLoginItem() = 0;
    virtual bool unregisterLoginItem() = 0;

    // Opens the system's settings where the user approves login items (a registration whose
    // status is Status::requiresApproval waits for that). Where no approval exists this does
    // nothing.
    virtual void openSystemSettingsLoginItems() = 0;

    // Where the running application is; a registration from anywhere but `installed` is refused.
    virtual AppLocation appLocation() const = 0;
};

}  // namespace hummingtide
