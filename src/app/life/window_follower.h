#pragma once

#include "app/life/main_thread_mailbox.h"
#include "playback/playback_watchers.h"

#include <QObject>

#include <memory>

namespace hummingtide {

class HelperWindow;

// The window's place among the player's watchers, while it is on screen: it then gets a reading
// when it comes on screen, one on each announced change and a confirming one every few seconds,
// each handed back to the main thread and on to the window's song line. Off screen it asks for
// nothing. Main thread.
class WindowFollower : public QObject {
  public:
    // The watchers and the window outlive it; the mailbox is closed by its owner when the
    // application begins to go away, after which no reading reaches the window.
    WindowFollower(std::shared_ptr<PlaybackWatchers> watchers, HelperWindow& window,
                   std::shared_ptr<MainThreadMailbox> mailbox);
    ~WindowFollower() override;

    WindowFollower(const WindowFollower&) = delete;
    WindowFollower& operator=(const WindowFollower&) = delete;

    bool watching() const;
    // Becomes a watcher, which asks for a reading at once.
    void watch();
    void unwatch();

  private:
    std::shared_ptr<PlaybackWatchers> watchers_;
    HelperWindow& window_;
    std::shared_ptr<MainThreadMailbox> mailbox_;
};

}  // namespace hummingtide
