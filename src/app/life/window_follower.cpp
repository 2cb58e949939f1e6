#include "app/life/window_follower.h"

#include "app/window/helper_window.h"
#include "app/window/song_line.h"

#include <QPointer>

#include <utility>

namespace hummingtide {

WindowFollower::WindowFollower(std::shared_ptr<PlaybackWatchers> watchers, HelperWindow& window,
                               std::shared_ptr<MainThreadMailbox> mailbox)
    : watchers_(std::move(watchers)), window_(window), mailbox_(std::move(mailbox)) {}

WindowFollower::~WindowFollower() {
    unwatch();
}

bool WindowFollower::watching() const {
    return watchers_->watchingWindow();
}

void WindowFollower::watch() {
    // Each delivery runs on the playback queue and must not keep the follower alive; the weak
    // reference is only resolved back on the main thread, and the mailbox lets nothing through
    // once the application has begun to go away.
    watchers_->watchWindow([mailbox = mailbox_, weakSelf = QPointer<WindowFollower>(this)](
                               const PlaybackReading& reading) {
        mailbox->post([weakSelf, reading] {
            if (WindowFollower* self = weakSelf.data()) {
                self->window_.showSongLine(songLineText(reading));
            }
        });
    });
}

void WindowFollower::unwatch() {
    if (watchers_->watchingWindow()) {
        watchers_->unwatchWindow();
    }
}

}  // namespace hummingtide
