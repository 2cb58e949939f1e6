#include "app/single_instance.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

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

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");

// Sends the request to the running helper and waits for its confirmation.
bool askToShowWindow(QLocalSocket& helper) {
    helper.write(kShowRequest);
    helper.waitForBytesWritten(kAnswerWaitMs);
    const QDeadlineTimer deadline(kAnswerWaitMs);
    QByteArray answer = helper.readAll();
    while (!answer.contains('\n') &&
           helper.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
        answer += helper.readAll();
    }
    return answer == kShownAnswer;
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

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::Claim SingleInstance::claim() {
    if (socketPath_.isEmpty()) {
        // Nowhere to meet other launches: this one runs on its own.
        return Claim::kOwned;
    }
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
        return askToShowWindow(helper) ? Claim::kHandedOver : Claim::kNoAnswer;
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
    const auto answer = [this, connection] {
        if (connection->state() != QLocalSocket::ConnectedState ||
            connection->bytesAvailable() < kShowRequest.size()) {
            return;
        }
        if (connection->read(kShowRequest.size()) == kShowRequest) {
            emit windowRequested();
            connection->write(kShownAnswer);
        }
        // Leaves once the answer is written.
        connection->disconnectFromServer();
    };
    connect(connection, &QLocalSocket::readyRead, this, answer);
    answer();
}

}  // namespace hummingtide
