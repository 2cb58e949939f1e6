#include "stderr_capture.h"

#include <poll.h>
#include <unistd.h>

#include <system_error>

namespace hummingtide::testing {

StderrCapture::StderrCapture() {
    int ends[2];
    if (::pipe(ends) != 0) {
        throw std::system_error(errno, std::system_category(), "pipe");
    }
    readEnd_ = ends[0];
    savedStderr_ = ::dup(STDERR_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
}

StderrCapture::~StderrCapture() {
    ::dup2(savedStderr_, STDERR_FILENO);
    ::close(savedStderr_);
    ::close(readEnd_);
}

std::optional<std::string> StderrCapture::nextWrite(std::chrono::milliseconds limit) {
    pollfd readable{readEnd_, POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(limit.count())) <= 0) {
        return std::nullopt;
    }
    char buffer[4096];
    const ssize_t count = ::read(readEnd_, buffer, sizeof buffer);
    return count > 0 ? std::optional<std::string>(std::string(buffer, std::size_t(count)))
                     : std::nullopt;
}

bool StderrCapture::staysQuietFor(std::chrono::milliseconds wait) {
    pollfd readable{readEnd_, POLLIN, 0};
    return ::poll(&readable, 1, static_cast<int>(wait.count())) == 0;
}

}  // namespace hummingtide::testing
