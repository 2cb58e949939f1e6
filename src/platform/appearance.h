#pragma once

namespace hummingtide {

// Asks the platform to draw the application's windows, controls and alerts in its dark
// appearance. Where the toolkit draws everything itself the window's own palette does that.
void useDarkAppearance();

}  // namespace hummingtide
