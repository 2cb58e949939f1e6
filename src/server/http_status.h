#pragma once

#include <string_view>

namespace hummingtide {

// The statuses the local server answers with; the value is the status code.
enum class HttpStatus {
    ok = 200,
    noContent = 204,
    forbidden = 403,
    notFound = 404,
    serviceUnavailable = 503,
};

constexpr int statusCode(HttpStatus status) {
    return static_cast<int>(status);
}

// Every status is listed, without a default, so that a new one cannot go without its phrase.
constexpr std::string_view reasonPhrase(HttpStatus status) {
    switch (status) {
        case HttpStatus::ok:
            return "OK";
        case HttpStatus::noContent:
            return "No Content";
        case HttpStatus::forbidden:
            return "Forbidden";
        case HttpStatus::notFound:
            return "Not Found";
        case HttpStatus::serviceUnavailable:
            return "Service Unavailable";
    }
    return {};
}

}  // namespace hummingtide
