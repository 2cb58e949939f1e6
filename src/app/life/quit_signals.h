#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace hummingtide {

// While it lives, SIGTERM (logout, kill, systemctl --user stop), SIGINT (Ctrl+C in a terminal)
// and SIGHUP (the terminal closing) run `quit` on the main thread's event loop, so the helper
// ends as its Quit command ends it: listener closed, single-instance socket and lock removed,
// status 0. The handler only writes to a pipe the event loop watches. Each signal's handler is
// one-shot: the same signal again while a quit waits for the player ends the process at once, as
// the default does; a signal of another kind only asks for the quit already under way.
class QuitOnSignals : public QObject {
  public:
    explicit QuitOnSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~QuitOnSignals() override;

    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

  private:
    void signalArrived();

    std::function<void()> quit_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;  // child of this
};

}  // namespace hummingtide
