/*
 * Posting and closing share one mutex, so a post either queues its work before close() returns or
 * finds no receiver and drops it.
 */
#include "app/life/main_thread_mailbox.h"

#include <QMetaObject>

#include <utility>

namespace hummingtide {

void MainThreadMailbox::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (receiver_ == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(receiver_, std::move(work), Qt::QueuedConnection);
}

void MainThreadMailbox::close() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

}  // namespace hummingtide
