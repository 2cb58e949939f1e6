#include "platform/linux/bus_connector.h"

#include "platform/linux/sdbus_compat.h"

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace hummingtide {

namespace {

// A value in a D-Bus address escapes every byte but these as %XX.
std::string escapedAddressValue(std::string_view value) {
    constexpr std::string_view kPlain = "-_/.\\*";
    constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                                  (byte >= 'A' && byte <= 'Z');
        if (alphanumeric || kPlain.find(c) != std::string_view::npos) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xf];
        }
    }
    return escaped;
}

}  // namespace

std::optional<std::string> sessionBusAddressFromEnvironment() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && *address != '\0') {
        return std::string(address);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime == '/') {
        return "unix:path=" + escapedAddressValue(std::string(runtime) + "/bus");
    }
    return std::nullopt;
}

struct BusConnector::Attempt {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    std::unique_ptr<sdbus::IConnection> connection;
};

BusConnector::BusConnector(std::string address) : address_(std::move(address)) {}

BusConnector::~BusConnector() {
    if (!attempt_) {
        return;
    }
    std::unique_ptr<sdbus::IConnection> unclaimed;
    {
        const std::lock_guard lock(attempt_->mutex);
        attempt_->abandoned = true;
        unclaimed = std::move(attempt_->connection);
    }
    closeInBackground(std::move(unclaimed));
}

BusConnector::BusConnector(BusConnector&&) noexcept = default;

BusConnector::Result BusConnector::connect(std::chrono::milliseconds limit) {
    if (!attempt_) {
        auto attempt = std::make_shared<Attempt>();
        try {
            std::thread([attempt, address = address_] {
                std::unique_ptr<sdbus::IConnection> connection;
                try {
                    connection = sdbus::createSessionBusConnectionWithAddress(address);
                } catch (const sdbus::Error&) {
                    // No bus there now: an empty result, and the next reading tries again.
                }
                std::unique_lock lock(attempt->mutex);
                if (attempt->abandoned) {
                    lock.unlock();
                    connection.reset();  // here, on this thread, however long it takes
                    return;
                }
                attempt->connection = std::move(connection);
                attempt->done = true;
                lock.unlock();
                attempt->finished.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            return {};  // no thread to be had now; the next reading tries again
        }
        attempt_ = std::move(attempt);
    }
    std::unique_lock lock(attempt_->mutex);
    if (!attempt_->finished.wait_for(lock, limit, [this] { return attempt_->done; })) {
        return {.connection = nullptr, .stillOpening = true};
    }
    Result result{.connection = std::move(attempt_->connection), .stillOpening = false};
    lock.unlock();
    attempt_.reset();
    return result;
}

void closeInBackground(std::unique_ptr<sdbus::IConnection> connection) {
    if (!connection) {
        return;
    }
    std::shared_ptr<sdbus::IConnection> closing(std::move(connection));
    try {
        std::thread([closing = std::move(closing)]() mutable { closing.reset(); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: closed here after all, the old way.
    }
}

}  // namespace hummingtide
