#include "platform/appearance.h"

namespace hummingtide {

// Qt draws every control from the window's dark palette; there is no system appearance to set.
void useDarkAppearance() {}

}  // namespace hummingtide
