#pragma once

#include <QObject>

#include <functional>
#include <mutex>

namespace hummingtide {

// Hands work from other threads to a receiver on the main thread, and stops doing so for good
// once closed. Completions on the playback queue post through it, so none of them touches the
// application after it has begun to go away: closing waits for a post in progress, and events
// already queued die with the receiver.
class MainThreadMailbox {
  public:
    // `receiver` lives on the main thread and must outlive the mailbox or its close().
    explicit MainThreadMailbox(QObject& receiver) : receiver_(&receiver) {}

    MainThreadMailbox(const MainThreadMailbox&) = delete;
    MainThreadMailbox& operator=(const MainThreadMailbox&) = delete;

    // Any thread. Queues `work` to run on the receiver's thread; does nothing once closed.
    void post(std::function<void()> work);

    // Main thread. Nothing is queued after it returns.
    void close();

  private:
    std::mutex mutex_;
    QObject* receiver_;  // nothing once closed
};

}  // namespace hummingtide
