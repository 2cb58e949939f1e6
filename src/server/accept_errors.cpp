#include "server/accept_errors.h"

#include <asio/error.hpp>

#include <cerrno>
#include <cstdio>
#include <string>

namespace hummingtide {

bool isTransientAcceptError(const std::error_code& error) {
    // Asio reports operating-system errors in a category of its own.
    if (error.category() != asio::error::get_system_category() &&
        error.category() != std::system_category()) {
        return false;
    }
    switch (error.value()) {
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
        case ECONNABORTED:
        // Errors of the pending connection that Linux hands on through accept(); the connection
        // is gone with them, and the next one may be accepted as usual.
        case ENETDOWN:
        case EPROTO:
        case ENOPROTOOPT:
        case EHOSTDOWN:
#if defined(ENONET)
        case ENONET:
#endif
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            return true;
        default:
            return false;
    }
}

void reportListenerFailure(const std::error_code& error) {
    const std::string line = "Hummingtide local server: " + error.message() + "\n";
    // stderr is unbuffered: one fputs of the whole line is one write.
    std::fputs(line.c_str(), stderr);
}

}  // namespace hummingtide
