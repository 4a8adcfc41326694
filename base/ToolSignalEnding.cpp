/*
 * Blocks the ending signals that are not ignored and leaves them to a detached thread waiting in
 * sigwait. When one arrives, that thread removes the leftovers, writes the message and ends the
 * process itself, without main returning.
 */
#include "base/ToolSignalEnding.h"

#include "base/EndingSignals.h"
#include "base/Leftovers.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace {

void WriteToStandardError(const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        // A failed write only gives up the message; the caller still goes on to _exit.
        if (written <= 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

void WaitForEndingSignal(sigset_t signals, std::string programName) {
    int signal = 0;
    if (::sigwait(&signals, &signal) != 0) return;
    RemoveLeftoversForEnding();
    // A progress line on a terminal is left unfinished: the message starts a line of its own.
    WriteToStandardError(std::string(::isatty(STDERR_FILENO) ? "\n" : "") + programName + ": stopped by " +
                         SignalName(signal) + "; unfinished files removed\n");
    ::_exit(SignalExitStatus(signal));
}

}  // namespace

void EndOnSignalsWithoutLeftovers(const std::string& programName) {
    sigset_t signals;
    sigemptyset(&signals);
    bool any = false;
    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&signals, signal);
        any = true;
    }
    if (!any) return;
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Started after the mask is set, so it inherits the blocked signals as sigwait needs; it gets
    // copies of both arguments because it outlives this call.
    std::thread(WaitForEndingSignal, signals, programName).detach();
}
