#pragma once

namespace hummingtide {

// Whether the system has hidden the whole application (on macOS: Hide, Command-H), which takes
// its windows off screen without hiding or minimizing them. Nothing hides an application so
// elsewhere.
class ApplicationHiding {
  public:
    virtual ~ApplicationHiding() = default;

    virtual bool hidden() const = 0;
};

}  // namespace hummingtide
