#include "platform/application_hiding.h"

namespace hummingtide {

namespace {

class NeverHidden final : public ApplicationHiding {
  public:
    bool hidden() const override { return false; }
};

}  // namespace

// Linux desktops hide windows, never an application as a whole.
std::unique_ptr<ApplicationHiding> watchApplicationHiding(std::function<void()> /*changed*/) {
    return std::make_unique<NeverHidden>();
}

}  // namespace hummingtide
