#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace hummingtide::testing {

// Sends this process's standard error into a pipe for as long as it lives.
class StderrCapture {
  public:
    StderrCapture();
    ~StderrCapture();

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // The bytes of the first read once something was written; nothing when nothing came in time.
    // A line written in one piece arrives whole.
    std::optional<std::string> nextWrite(std::chrono::milliseconds limit);

    // True when nothing is written within `wait`.
    bool staysQuietFor(std::chrono::milliseconds wait);

  private:
    int savedStderr_ = -1;
    int readEnd_ = -1;
};

}  // namespace hummingtide::testing
