#pragma once
// A program run by a test as a shell would start it, with what the test needs
// to end it from outside: its standard descriptors closed or its standard
// error kept in a file, a signal ignored from the start, signals sent at a
// chosen moment (once its handlers are in place, once it has worked for a
// while), and its exit status.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ChildStart {
    std::filesystem::path workingFolder;     // empty: the test's own
    bool closedStandardDescriptors = false;  // 0, 1 and 2 closed, as by "<&- >&- 2>&-"
    std::filesystem::path standardError;     // where standard error goes; empty: the test's own
    int ignoredSignal = 0;                   // started ignoring this signal, as nohup does SIGHUP

    static ChildStart ClosedStandardDescriptors() {
        ChildStart start;
        start.closedStandardDescriptors = true;
        return start;
    }
    static ChildStart StandardErrorIn(const std::filesystem::path& file) {
        ChildStart start;
        start.standardError = file;
        return start;
    }
    static ChildStart Ignoring(int signal) {
        ChildStart start;
        start.ignoredSignal = signal;
        return start;
    }
};

class ChildProcess {
public:
    // words[0] is the program's path.
    ChildProcess(const std::vector<std::string>& words, const ChildStart& start = {});
    // Kills the process if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Signal(int signal) const;

    // Waits until the process catches (a handler) or blocks (a thread that
    // waits for it) signal; false if it ended first.
    bool WaitUntilSignalIsTaken(int signal);
    // Waits until the process has used this much CPU time; false if it ended first.
    bool WaitForCpuTime(std::chrono::milliseconds time);
    // The CPU time the process has used so far.
    std::chrono::milliseconds CpuTime() const;

    bool Ended();
    // The exit status; nothing if it does not end within timeout or a signal killed it.
    std::optional<int> WaitForExit(std::chrono::seconds timeout = std::chrono::seconds(120));

private:
    int pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};
