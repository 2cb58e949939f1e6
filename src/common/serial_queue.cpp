#include "common/serial_queue.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace hummingtide {

namespace {

void nameCurrentThread(const std::string& label) {
#if defined(__linux__)
    // Linux limits thread names to 15 bytes; keep the most telling end of the label.
    const std::string shortName = label.size() > 15 ? label.substr(label.size() - 15) : label;
    pthread_setname_np(pthread_self(), shortName.c_str());
#elif defined(__APPLE__)
    pthread_setname_np(label.c_str());
#else
    (void)label;
#endif
}

}  // namespace

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label)),
      context_(std::make_shared<asio::io_context>(1)),
      keepRunning_(asio::make_work_guard(*context_)),
      thread_([context = context_, label = label_] {
          nameCurrentThread(label);
          context->run();
      }) {}

SerialQueue::~SerialQueue() {
    keepRunning_.reset();
    context_->stop();
    // The last owner of an object that holds this queue may be one of the queue's own work
    // items; a thread cannot join itself, so it is left to finish the item it is in and then
    // drops its share of the context.
    if (isCurrent()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

}  // namespace hummingtide
