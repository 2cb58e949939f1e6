/*
 * Writes and parses the text that one launch sends another over the local socket. SingleInstance
 * sends what showRequest() builds; the receiving side passes readRequest() the bytes gathered so
 * far after each arrival, until the result is no longer incomplete. Parsing keeps no state between
 * calls.
 */
#include "app/life/launch_request.h"

#include <QList>

namespace hummingtide {

namespace {

// Far more than any launcher's token; a request that grows past it is not one of ours.
constexpr qsizetype kMaxRequestSize = 4096;

const QByteArray kTokenRequestLine = QByteArrayLiteral("show 2");

void appendField(QByteArray& request, const char* name, const std::optional<QByteArray>& value) {
    if (value && usableLaunchToken(*value)) {
        request += name;
        request += '=';
        request += *value;
        request += '\n';
    }
}

}  // namespace

QByteArray showRequest(const LaunchTokens& tokens) {
    QByteArray request = kTokenRequestLine + '\n';
    appendField(request, kActivationTokenName, tokens.activationToken);
    appendField(request, kStartupIdName, tokens.startupId);
    return request + '\n';
}

QByteArray shownAnswer() {
    return QByteArrayLiteral("shown\n");
}

ReceivedRequest readRequest(const QByteArray& received) {
    using Kind = ReceivedRequest::Kind;
    const qsizetype firstLineEnd = received.indexOf('\n');
    if (firstLineEnd < 0) {
        // With no line end yet, "sho" may still grow into the request line, while "show 3" cannot
        // and is refused at once.
        const bool mayBecomeOurs =
            received.size() <= kTokenRequestLine.size() && kTokenRequestLine.startsWith(received);
        return {.kind = mayBecomeOurs ? Kind::kIncomplete : Kind::kUnknown};
    }
    if (received.left(firstLineEnd) != kTokenRequestLine) {
        return {.kind = Kind::kUnknown};
    }
    // Searching from the first line's own end lets a request without fields, "show 2\n\n", match
    // at index 6. The check below then skips mid(), where the computed length of -1 would mean all
    // the remaining bytes.
    const qsizetype end = received.indexOf("\n\n", firstLineEnd);
    if (end < 0) {
        return {.kind = received.size() > kMaxRequestSize ? Kind::kUnknown : Kind::kIncomplete};
    }
    // Counts the closing empty line too, but not bytes that follow it.
    if (end + 2 > kMaxRequestSize) {
        return {.kind = Kind::kUnknown};
    }
    ReceivedRequest request{.kind = Kind::kShow};
    // Fields this helper does not know are left alone: a later launch may send more.
    const QByteArray fieldLines =
        end > firstLineEnd ? received.mid(firstLineEnd + 1, end - firstLineEnd - 1) : QByteArray();
    const QList<QByteArray> fields = fieldLines.split('\n');
    for (const QByteArray& field : fields) {
        // The first '=' separates, so a value may itself contain one.
        const qsizetype equals = field.indexOf('=');
        if (equals <= 0) {
            continue;
        }
        const QByteArray name = field.left(equals);
        const QByteArray value = field.mid(equals + 1);
        if (!usableLaunchToken(value)) {
            continue;
        }
        if (name == kActivationTokenName) {
            request.tokens.activationToken = value;
        } else if (name == kStartupIdName) {
            request.tokens.startupId = value;
        }
    }
    return request;
}

}  // namespace hummingtide
