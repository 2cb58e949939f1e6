#pragma once

namespace hummingtide {

// Raises the soft limit on open descriptors to the hard limit, so that many connections at once
// cannot run the helper out of descriptors at the usual soft limit of 1,024 (Linux) or 256
// (macOS). Failure leaves the limit as it was.
void raiseOpenFileLimit();

}  // namespace hummingtide
