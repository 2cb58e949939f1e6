// Takes the bytes a later launch sends the running helper over the local socket and checks what
// the helper makes of them: a request read as "show" carries only tokens it could pass on, and
// writing those tokens out again reads back the same; bytes that may still become a request stay
// within the request's size limit; and once decided, a request stays decided as more bytes arrive.
#include "app/life/launch_request.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using hummingtide::LaunchTokens;
using hummingtide::readRequest;
using hummingtide::ReceivedRequest;
using Kind = ReceivedRequest::Kind;

constexpr qsizetype kMaxRequestSize = 4096;
constexpr qsizetype kMaxTokenSize = 1024;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// One printable line no longer than the limit: what may reach the compositor or the X server.
void checkUsable(const std::optional<QByteArray>& token) {
    if (!token) {
        return;
    }
    check(!token->isEmpty() && token->size() <= kMaxTokenSize);
    for (const char c : *token) {
        const auto byte = static_cast<unsigned char>(c);
        check(byte >= 0x20 && byte != 0x7f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray received(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ReceivedRequest request = readRequest(received);

    switch (request.kind) {
        case Kind::kIncomplete:
            check(received.size() <= kMaxRequestSize);
            check(request.tokens == LaunchTokens{});
            break;
        case Kind::kUnknown:
            check(request.tokens == LaunchTokens{});
            break;
        case Kind::kShow: {
            checkUsable(request.tokens.activationToken);
            checkUsable(request.tokens.startupId);
            const ReceivedRequest again = readRequest(hummingtide::showRequest(request.tokens));
            check(again.kind == Kind::kShow && again.tokens == request.tokens);
            break;
        }
    }
    if (request.kind != Kind::kIncomplete) {
        const ReceivedRequest later = readRequest(received + QByteArrayLiteral("\n\nshow\n"));
        check(later.kind == request.kind && later.tokens == request.tokens);
    }
    return 0;
}
