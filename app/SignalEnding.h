#pragma once
// Ending the program on SIGINT, SIGTERM and SIGHUP as Esc ends it: the frame
// loop stops and the run's outputs are written, instead of the process dying
// where it stands. During the start-up the signal stops it at the next step
// (the landscape build at its next cell), and the run ends with its report.
//
// The handlers are installed first thing in main, before the window framework
// exists. A handler only records the signal (ArrivedSignal reads it, from any
// thread) and writes its number into a pipe (the things it may safely do);
// once the event loop runs, TSignalNotifier reads the pipe on the main thread
// and hands the signal on. A second such signal ends the process at once,
// should the ending hang. A signal the process was started ignoring (nohup,
// for SIGHUP) stays ignored.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// Installs the handlers; call once, before anything else.
void InstallSignalEnding();

// The first of these signals that arrived, if one did.
std::optional<int> ArrivedSignal();

class TSignalNotifier : public QObject {
public:
    // onSignal runs on the main thread, in the event loop, once, for the
    // first signal (also for one that arrived before the notifier existed).
    // Needs the application object.
    explicit TSignalNotifier(std::function<void(int signal)> onSignal);
    ~TSignalNotifier() override;
    TSignalNotifier(const TSignalNotifier&) = delete;
    TSignalNotifier& operator=(const TSignalNotifier&) = delete;

private:
    void ReadSignal();

    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool handedOn_ = false;
};
