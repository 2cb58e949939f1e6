#include "app/life/single_instance.h"

#include "app/life/launch_request.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>

namespace hummingtide {

namespace {

constexpr auto kSocketName = "app.hummingtide.helper.socket";
constexpr auto kLockName = "app.hummingtide.helper.lock";

// The lock is held only while a launch looks for a helper and starts listening: milliseconds.
constexpr int kLockWaitMs = 5000;
constexpr int kConnectWaitMs = 2000;
constexpr int kAnswerWaitMs = 5000;
// A connection that has not sent its request by then is dropped.
constexpr int kRequestWaitMs = 5000;
// A helper that is quitting closes connections unanswered; the launch then looks again, a few
// times, for the helper that may have taken over or for the place to become it.
constexpr int kClaimAttempts = 5;
constexpr int kRetryPauseMs = 50;

enum class Answer {
    kShown,
    kClosedUnanswered,  // the helper went away, or is going
    kNone,              // it stayed silent, or answered something else
};

// Sends the request to the running helper and waits for its confirmation.
Answer askToShowWindow(QLocalSocket& helper, const QByteArray& request) {
    helper.write(request);
    helper.waitForBytesWritten(kAnswerWaitMs);
    const QDeadlineTimer deadline(kAnswerWaitMs);
    QByteArray answer = helper.readAll();
    while (!answer.contains('\n') &&
           helper.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
        answer += helper.readAll();
    }
    if (answer == shownAnswer()) {
        return Answer::kShown;
    }
    return answer.isEmpty() && helper.state() == QLocalSocket::UnconnectedState
               ? Answer::kClosedUnanswered
               : Answer::kNone;
}

}  // namespace

SingleInstance::SingleInstance(QString directory) : server_(new QLocalServer(this)) {
    if (!directory.isEmpty()) {
        const QDir place(directory);
        socketPath_ = place.filePath(QString::fromLatin1(kSocketName));
        lockPath_ = place.filePath(QString::fromLatin1(kLockName));
    }
    // Only this user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* connection = server_->nextPendingConnection()) {
            serve(connection);
        }
    });
}

SingleInstance::~SingleInstance() {
    stopListening();
}

QString SingleInstance::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::Claim SingleInstance::claim(const LaunchTokens& tokens) {
    if (socketPath_.isEmpty()) {
        // Nowhere to meet other launches: this one runs on its own.
        return Claim::kOwned;
    }
    // A helper that closes the request unanswered is quitting: the next attempt may find the
    // place free.
    const QByteArray request = showRequest(tokens);
    for (int attempt = 1;; ++attempt) {
        const std::optional<Claim> claimed = tryClaim(request);
        if (claimed) {
            return *claimed;
        }
        if (attempt == kClaimAttempts) {
            return Claim::kNoAnswer;
        }
        QThread::msleep(kRetryPauseMs);
    }
}

std::optional<SingleInstance::Claim> SingleInstance::tryClaim(const QByteArray& request) {
    QLockFile lock(lockPath_);
    if (!lock.tryLock(kLockWaitMs)) {
        // Held by a live launch for that long: it hangs. A lock that cannot be made at all
        // leaves this launch on its own.
        return lock.error() == QLockFile::LockFailedError ? Claim::kNoAnswer : Claim::kOwned;
    }

    QLocalSocket helper;
    helper.connectToServer(socketPath_);
    if (helper.waitForConnected(kConnectWaitMs)) {
        lock.unlock();
        switch (askToShowWindow(helper, request)) {
            case Answer::kShown:
                return Claim::kHandedOver;
            case Answer::kClosedUnanswered:
                return std::nullopt;
            case Answer::kNone:
                return Claim::kNoAnswer;
        }
    }
    // No socket, or one left by a helper that ended without removing it (nothing accepts on
    // it). Anything else may be a live helper, whose socket must not be taken away.
    const QLocalSocket::LocalSocketError error = helper.error();
    if (error != QLocalSocket::ServerNotFoundError &&
        error != QLocalSocket::ConnectionRefusedError) {
        return Claim::kNoAnswer;
    }
    listen();
    return Claim::kOwned;
}

void SingleInstance::stopListening() {
    if (!server_->isListening()) {
        return;
    }
    // Closing removes the socket file. Under the lock, so that it cannot remove the socket of a
    // launch that has just found this one gone and taken its place; a lock that cannot be had
    // (a launch hanging) must not keep the helper from quitting.
    QLockFile lock(lockPath_);
    lock.tryLock(kLockWaitMs);
    server_->close();
    // Requests already taken in would be answered by a helper on its way out.
    for (QLocalSocket* connection : server_->findChildren<QLocalSocket*>()) {
        connection->abort();
    }
}

void SingleInstance::listen() {
    QLocalServer::removeServer(socketPath_);
    // When listening fails this helper still runs; later launches then cannot find it.
    server_->listen(socketPath_);
}

void SingleInstance::serve(QLocalSocket* connection) {
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    QTimer::singleShot(kRequestWaitMs, connection, [connection] {
        connection->abort();
        connection->deleteLater();
    });
    const auto answer = [this, connection, received = std::make_shared<QByteArray>()] {
        if (connection->state() != QLocalSocket::ConnectedState) {
            return;
        }
        *received += connection->readAll();
        const ReceivedRequest request = readRequest(*received);
        if (request.kind == ReceivedRequest::Kind::kIncomplete) {
            return;
        }
        if (request.kind == ReceivedRequest::Kind::kShow) {
            emit windowRequested(request.tokens);
            connection->write(shownAnswer());
        }
        // Leaves once the answer is written; anything sent after the request is ignored.
        connection->disconnectFromServer();
    };
    connect(connection, &QLocalSocket::readyRead, this, answer);
    answer();
}

}  // namespace hummingtide
