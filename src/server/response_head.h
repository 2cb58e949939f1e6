#pragma once

#include "server/http_status.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hummingtide {

// The head of every answer: the status line and the fixed header block (the website's origin may
// read it, from a public page as well; nothing is cached; the connection closes after the
// answer), with `contentType`, and the body's length when it is known. An event stream has none:
// its body ends when the connection does.
std::string responseHead(HttpStatus status, std::string_view contentType,
                         std::optional<std::size_t> contentLength);

}  // namespace hummingtide
