#include "support/private_session_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace hummingtide::testing {

namespace {

constexpr int kAddressDescriptor = 3;
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("private session bus: " + what + ": " + std::strerror(errno));
}

std::filesystem::path makeTemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hummingtide-bus-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("cannot create a temporary directory");
    }
    return pattern;
}

std::filesystem::path findExecutable(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream directories(path ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        std::filesystem::path candidate = std::filesystem::path(directory) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("private session bus: " + name + " not found on PATH");
}

void writeConfiguration(const std::filesystem::path& file, const std::filesystem::path& socketPath,
                        const std::optional<std::filesystem::path>& serviceDirectory) {
    std::ofstream out(file);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path="
        << socketPath.string()
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n";
    if (serviceDirectory) {
        out << "  <servicedir>" << serviceDirectory->string() << "</servicedir>\n";
    }
    out << "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    if (!out.flush()) {
        fail("cannot write the bus configuration");
    }
}

// Reads the line the daemon prints once it listens.
std::string readAddress(int descriptor) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            throw std::runtime_error("private session bus: dbus-daemon did not print its address");
        }
        pollfd waitFor{.fd = descriptor, .events = POLLIN, .revents = 0};
        const int ready = poll(&waitFor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            fail("cannot wait for dbus-daemon");
        }
        if (ready == 0) {
            continue;
        }
        char buffer[512];
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            throw std::runtime_error("private session bus: dbus-daemon exited before listening");
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text.substr(0, text.find('\n'));
}

// The daemon's address names its socket and its identity. Without the identity it is the address
// of whichever daemon listens there, as a session bus under systemd is named: a client then
// reaches a daemon started again in the same place.
std::string withoutGuid(const std::string& address) {
    return address.substr(0, address.find(",guid="));
}

}  // namespace

PrivateSessionBus::PrivateSessionBus(std::optional<std::filesystem::path> serviceDirectory)
    : directory_(makeTemporaryDirectory()) {
    try {
        configuration_ = directory_ / "bus.conf";
        writeConfiguration(configuration_, directory_ / "bus", serviceDirectory);
        address_ = withoutGuid(startDaemon());
    } catch (...) {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
        throw;
    }

    if (const char* previous = std::getenv(kAddressVariable)) {
        previousAddress_ = previous;
    }
    setenv(kAddressVariable, address_.c_str(), 1);
}

std::string PrivateSessionBus::startDaemon() {
    // Everything the child needs is prepared before fork(): only async-signal-safe calls may
    // follow it in a threaded process.
    const std::string program = findExecutable("dbus-daemon").string();
    const std::string configArgument = "--config-file=" + configuration_.string();
    const std::string addressArgument = "--print-address=" + std::to_string(kAddressDescriptor);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                               const_cast<char*>(configArgument.c_str()),
                               const_cast<char*>("--nofork"),
                               const_cast<char*>("--nopidfile"),
                               const_cast<char*>(addressArgument.c_str()),
                               nullptr};

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        fail("cannot create a pipe");
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        fail("cannot fork");
    }
    if (pid_ == 0) {
        // The daemon must not outlive a test process that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        if (pipeEnds[1] == kAddressDescriptor) {
            fcntl(kAddressDescriptor, F_SETFD, 0);
        } else if (dup2(pipeEnds[1], kAddressDescriptor) < 0) {
            _exit(127);
        }
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    try {
        std::string address = readAddress(pipeEnds[0]);
        close(pipeEnds[0]);
        return address;
    } catch (...) {
        close(pipeEnds[0]);
        throw;
    }
}

void PrivateSessionBus::restart() {
    stop();
    startDaemon();
}

PrivateSessionBus::~PrivateSessionBus() {
    stop();
    if (previousAddress_) {
        setenv(kAddressVariable, previousAddress_->c_str(), 1);
    } else {
        unsetenv(kAddressVariable);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void PrivateSessionBus::stop() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace hummingtide::testing
