#include "platform/activation.h"

namespace hummingtide {

// Showing and raising a window asks the window manager to activate it; nothing more to do.
void activateApplication() {}

}  // namespace hummingtide
