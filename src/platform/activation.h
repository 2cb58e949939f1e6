#pragma once

namespace hummingtide {

// Makes this the active application even while another one is in front, so that a window
// brought forward afterwards is not left behind the other application's windows. Where the
// window system activates a raised window by itself this does nothing.
void activateApplication();

}  // namespace hummingtide
