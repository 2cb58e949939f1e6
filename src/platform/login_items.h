#pragma once

#include <memory>

namespace hummingtide {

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
};

// The login-item service of the platform this build runs on.
std::unique_ptr<LoginItems> makePlatformLoginItems();

}  // namespace hummingtide
