#include "app/life/quit_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

namespace hummingtide {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler reaches nothing but what is global; this is the one piece of global state,
// the pipe's write end while a QuitOnSignals lives (-1 otherwise).
std::atomic<int> signalPipe{-1};

extern "C" void writeToSignalPipe(int signalNumber) {
    const int savedErrno = errno;
    const int fd = signalPipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // Non-blocking: a full pipe already holds a wake-up, so a lost byte loses nothing.
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool makeSignalPipe(int& readEnd, int& writeEnd) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return false;
    }
    for (const int fd : ends) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    return true;
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), quit_(std::move(quit)) {
    // Without a pipe the signals keep their default action: the process ends at once.
    if (!makeSignalPipe(readEnd_, writeEnd_)) {
        return;
    }
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitOnSignals::signalArrived);
    signalPipe.store(writeEnd_);

    struct sigaction action = {};
    action.sa_handler = writeToSignalPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signalNumber : kQuitSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

QuitOnSignals::~QuitOnSignals() {
    if (writeEnd_ < 0) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kQuitSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    signalPipe.store(-1);
    ::close(writeEnd_);
    ::close(readEnd_);
}

void QuitOnSignals::signalArrived() {
    unsigned char drained[16];
    while (::read(readEnd_, drained, sizeof drained) > 0) {
    }
    if (quit_) {
        quit_();
    }
}

}  // namespace hummingtide
