#include "server/response_head.h"

#include "common/website.h"

namespace hummingtide {

std::string responseHead(HttpStatus status, std::string_view contentType,
                         std::optional<std::size_t> contentLength) {
    std::string head;
    head.reserve(256);
    head += "HTTP/1.1 ";
    head += std::to_string(statusCode(status));
    head += ' ';
    head += reasonPhrase(status);
    head += "\r\nAccess-Control-Allow-Origin: ";
    head += kWebsiteOrigin;
    head +=
        "\r\nAccess-Control-Allow-Headers: *"
        "\r\nAccess-Control-Allow-Private-Network: true"
        "\r\nCache-Control: no-store"
        "\r\nContent-Type: ";
    head += contentType;
    if (contentLength) {
        head += "\r\nContent-Length: ";
        head += std::to_string(*contentLength);
    }
    head += "\r\nConnection: close\r\n\r\n";
    return head;
}

}  // namespace hummingtide
