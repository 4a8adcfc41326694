#include "app/SignalEnding.h"

#include "base/Exceptions.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's ends; only one TSignalEnding lives at a time.
int pipeRead = -1;
int pipeWrite = -1;

void WriteSignalToPipe(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: a full pipe already holds a signal to act on.
    [[maybe_unused]] const ssize_t written = ::write(pipeWrite, &number, 1);
    errno = savedErrno;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndingSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

TSignalEnding::TSignalEnding(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Exception(std::string("Cannot make the pipe for ending on signals: ") + std::strerror(errno));
    pipeRead = ends[0];
    pipeWrite = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipeRead, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ReadSignal(); });
    SetHandler(WriteSignalToPipe);
}

TSignalEnding::~TSignalEnding() {
    SetHandler(SIG_DFL);
    notifier_.reset();
    ::close(pipeRead);
    ::close(pipeWrite);
    pipeRead = pipeWrite = -1;
}

void TSignalEnding::ReadSignal() {
    unsigned char number = 0;
    while (::read(pipeRead, &number, 1) == 1) {
        if (signal_) continue;  // the first ends the run
        signal_ = number;
        // A second signal ends the process at once, should the ending hang.
        SetHandler(SIG_DFL);
        if (onSignal_) onSignal_(number);
    }
}

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
    }
    return "signal " + std::to_string(signal);
}
