/*
 * Brings ending signals from a handler into Qt's event loop. The handler records the first signal
 * and writes a byte to a pipe; the notifier wakes on that byte and calls onSignal once.
 * InstallSignalEnding must run before a TSignalNotifier is made, since it creates the pipe.
 */
#include "app/SignalEnding.h"

#include "base/EndingSignals.h"
#include "base/Exceptions.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace {

// Lock-free, and so safe to use in a handler.
std::atomic<int> arrivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The pipe's ends, made once by InstallSignalEnding and kept for the process's life.
int pipeRead = -1;
int pipeWrite = -1;

void OnEndingSignal(int signal) {
    // write can change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    int none = 0;
    // The exchange succeeds only while the value is 0, so the first signal's number stays.
    if (!arrivedSignal.compare_exchange_strong(none, signal)) {
        // The second: the default action, once this handler returns.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    } else {
        const unsigned char number = static_cast<unsigned char>(signal);
        // Non-blocking: a full pipe already holds a signal to act on.
        [[maybe_unused]] const ssize_t written = ::write(pipeWrite, &number, 1);
    }
    errno = savedErrno;
}

}  // namespace

void InstallSignalEnding() {
    int ends[2];
    // Non-blocking reads also let the loop in ReadSignal stop once the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Exception(std::string("Cannot make the pipe for ending on signals: ") + std::strerror(errno));
    pipeRead = ends[0];
    pipeWrite = ends[1];
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        // A signal ignored from the start, as under nohup, stays ignored.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

std::optional<int> ArrivedSignal() {
    const int signal = arrivedSignal.load();
    if (signal == 0) return std::nullopt;
    return signal;
}

TSignalNotifier::TSignalNotifier(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    notifier_ = std::make_unique<QSocketNotifier>(pipeRead, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ReadSignal(); });
}

TSignalNotifier::~TSignalNotifier() = default;

void TSignalNotifier::ReadSignal() {
    unsigned char number = 0;
    // Empties the pipe so the notifier does not fire again; the number comes from arrivedSignal.
    while (::read(pipeRead, &number, 1) == 1) {
    }
    const std::optional<int> signal = ArrivedSignal();
    if (!signal || handedOn_) return;
    handedOn_ = true;
    if (onSignal_) onSignal_(*signal);
}
