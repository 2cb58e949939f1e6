#include "event_stream_client.h"

#include <charconv>

namespace hummingtide::testing {

namespace {

constexpr std::string_view kEndOfEvent = "\n\n";

}  // namespace

EventStreamClient::EventStreamClient(std::uint16_t port, std::string_view request,
                                     bool shrinkReceiveBuffer) {
    if (shrinkReceiveBuffer) {
        client_.shrinkReceiveBuffer();
    }
    client_.connect(port);
    client_.send(request);
}

bool EventStreamClient::receiveMore(std::chrono::steady_clock::time_point deadline) {
    if (ended_) {
        return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return false;
    }
    const std::optional<std::string> bytes = client_.receive(left);
    if (!bytes) {
        return false;
    }
    if (bytes->empty()) {
        ended_ = true;
        return false;
    }
    received_ += *bytes;
    return true;
}

std::optional<std::string> EventStreamClient::opening(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto headEnd = received_.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const auto linesEnd = received_.find(kEndOfEvent, headEnd + 4);
            if (linesEnd != std::string::npos) {
                std::string taken = received_.substr(0, linesEnd + kEndOfEvent.size());
                received_.erase(0, taken.size());
                return taken;
            }
        }
        if (!receiveMore(deadline)) {
            return std::nullopt;
        }
    }
}

std::optional<StreamEvent> EventStreamClient::nextEvent(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto end = received_.find(kEndOfEvent);
        if (end != std::string::npos) {
            const std::string block = received_.substr(0, end + 1);
            received_.erase(0, end + kEndOfEvent.size());
            StreamEvent event;
            std::size_t lineStart = 0;
            while (lineStart < block.size()) {
                const std::size_t lineEnd = block.find('\n', lineStart);
                const std::string_view line =
                    std::string_view(block).substr(lineStart, lineEnd - lineStart);
                if (line.starts_with("id: ")) {
                    std::from_chars(line.data() + 4, line.data() + line.size(), event.id);
                } else if (line.starts_with("data: ")) {
                    event.data = line.substr(6);
                }
                lineStart = lineEnd + 1;
            }
            return event;
        }
        if (!receiveMore(deadline)) {
            return std::nullopt;
        }
    }
}

bool EventStreamClient::closedWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (receiveMore(deadline)) {
    }
    return ended_;
}

bool EventStreamClient::noEventFor(std::chrono::milliseconds wait) {
    return !nextEvent(wait).has_value();
}

}  // namespace hummingtide::testing
