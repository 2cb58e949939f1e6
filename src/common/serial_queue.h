#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <exception>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace hummingtide {

// A labelled queue that runs submitted work items one at a time, in submission order, on a thread
// of its own. Sockets that belong to the queue are created on context() so that their handlers run
// there too.
class SerialQueue {
  public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    template <typename Work>
    void post(Work&& work) {
        asio::post(*context_, std::forward<Work>(work));
    }

    // Runs `work` on the queue after everything posted so far and returns once it has run; what
    // it throws is thrown here. Never from the queue itself, which would wait for itself.
    template <typename Work>
    void runAndWait(Work&& work) {
        std::promise<void> done;
        post([&work, &done] {
            try {
                work();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        done.get_future().get();
    }

    // Returns once everything posted so far has run. Never from the queue itself.
    void drain() {
        runAndWait([] {});
    }

    asio::io_context& context() { return *context_; }
    const std::string& label() const { return label_; }

    // True when called from a work item of this queue.
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

  private:
    std::string label_;
    // Shared with the thread, which may outlive this object when the queue is destroyed by one of
    // its own work items.
    std::shared_ptr<asio::io_context> context_;
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning_;
    std::thread thread_;
};

}  // namespace hummingtide
