#pragma once

#include <chrono>
#include <memory>

namespace hummingtide {

class RequestHandler;

// What a connection needs of its server. Only the server holds it strongly; connections hold it
// weakly, so a connection can tell that its server has gone.
struct ServerLink {
    std::shared_ptr<RequestHandler> handler;
    // A connection whose head is not complete this long after its accept is closed unanswered.
    std::chrono::milliseconds headDeadline{0};
};

}  // namespace hummingtide
