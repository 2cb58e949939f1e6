#pragma once

#include <functional>
#include <memory>

namespace hummingtide {

// Whether the system has hidden the whole application (on macOS: Hide, Command-H), which takes
// its windows off screen without hiding or minimizing them. Nothing hides an application so
// elsewhere.
class ApplicationHiding {
  public:
    virtual ~ApplicationHiding() = default;

    virtual bool hidden() const = 0;
};

// Main thread. `changed` runs on the main thread whenever the application is hidden or shown
// again, until the returned object is destroyed.
std::unique_ptr<ApplicationHiding> watchApplicationHiding(std::function<void()> changed);

}  // namespace hummingtide
