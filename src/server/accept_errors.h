#pragma once

#include <system_error>

namespace hummingtide {

// Accept failures that pass by themselves (out of descriptors or buffers; a connection aborted
// or failed on the network before it was taken): the listener waits a moment and accepts again,
// without a word. Any other failure stops the listener.
bool isTransientAcceptError(const std::error_code& error);

// Writes the failure line to standard error in a single write, so that it cannot interleave with
// other output.
void reportListenerFailure(const std::error_code& error);

}  // namespace hummingtide
