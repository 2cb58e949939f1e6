#pragma once

#include "app/life/launch_request.h"

#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace hummingtide {

// One helper per user session. The helper listens on a local socket in the user's runtime
// directory; a later launch finds it there and asks it to bring its window forward instead of
// becoming a second helper. A lock file beside the socket makes the look-and-listen one step, so
// that two launches at the same moment cannot both become the helper; a socket left behind by a
// helper that crashed accepts no connection and is replaced. A helper that quits stops listening
// first, so that a launch meanwhile becomes the next helper instead of asking one on its way out.
class SingleInstance final : public QObject {
    Q_OBJECT

  public:
    enum class Claim {
        kOwned,       // this process is the session's helper
        kHandedOver,  // the running helper was asked to show its window and confirmed it
        kNoAnswer,    // a helper holds the session but did not answer
    };

    // `directory` holds the socket and its lock file; it must belong to the user alone.
    explicit SingleInstance(QString directory = defaultDirectory());
    ~SingleInstance() override;

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Becomes the session's helper, or hands over to the one already running, passing on the
    // launcher's `tokens`. Blocks for at most a few seconds; call once, before the event loop runs.
    Claim claim(const LaunchTokens& tokens = {});

    // Later launches no longer find this helper: they become the session's helper themselves.
    // Connections not yet answered are dropped. Call once the loopback port is free.
    void stopListening();

    // The user's runtime directory (XDG_RUNTIME_DIR on Linux).
    static QString defaultDirectory();

  signals:
    // A later launch asked for the window, with the tokens its launcher gave it.
    void windowRequested(const LaunchTokens& tokens);

  private:
    // One look for a running helper; nothing when it closed the connection unanswered.
    std::optional<Claim> tryClaim(const QByteArray& request);
    void listen();
    void serve(QLocalSocket* connection);

    QString socketPath_;
    QString lockPath_;
    QLocalServer* server_;  // child of this object
};

}  // namespace hummingtide
