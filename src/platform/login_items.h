#pragma once

#include <memory>

namespace hummingtide {

// Registration of the application itself as a login item of the current user. The system keeps
// the registration; nothing about it is stored by the application.
class LoginItems {
  public:
    // The status values follow ServiceManagement's SMAppServiceStatus so that the macOS service
    // can hand its status through unchanged.
    static constexpr int kNotRegistered = 0;
    static constexpr int kEnabled = 1;
    static constexpr int kRequiresApproval = 2;
    static constexpr int kNotFound = 3;

    virtual ~LoginItems() = default;

    virtual int status() const = 0;

    // Each reports whether the system accepted the change; the reason of a refusal is not kept.
    virtual bool registerLoginItem() = 0;
    virtual bool unregisterLoginItem() = 0;

    // Opens the system's settings where the user approves login items (a registration whose
    // status is kRequiresApproval waits for that). Where no approval exists this does nothing.
    virtual void openSystemSettingsLoginItems() = 0;
};

// The login-item service of the platform this build runs on.
std::unique_ptr<LoginItems> makePlatformLoginItems();

}  // namespace hummingtide
