#pragma once
// Ending the program on SIGINT, SIGTERM and SIGHUP as Esc ends it: the frame
// loop stops and the run's outputs are written, instead of the process dying
// where it stands. The signal handler only writes the signal's number into a
// pipe (the one thing it may safely do); a socket notifier reads it on the
// main thread and hands it on.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;

class TSignalEnding : public QObject {
public:
    // Installs the handlers; onSignal runs on the main thread, in the event
    // loop, once for the first of these signals that arrives.
    explicit TSignalEnding(std::function<void(int signal)> onSignal);
    // Puts the signals' default handling back.
    ~TSignalEnding() override;
    TSignalEnding(const TSignalEnding&) = delete;
    TSignalEnding& operator=(const TSignalEnding&) = delete;

    // The signal that arrived, once its notification has run.
    std::optional<int> Signal() const { return signal_; }

private:
    void ReadSignal();

    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::optional<int> signal_;
};

// The signal's name as the system writes it ("SIGTERM"), or "signal N".
std::string SignalName(int signal);
// The exit status of a run a signal ended: 128 + its number, as a shell reports it.
inline int SignalExitStatus(int signal) { return 128 + signal; }
