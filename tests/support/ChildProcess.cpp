/*
 * Starts a program with fork and exec, then follows it by polling. Ended() is the one place that
 * collects the exit status without blocking, and it keeps the result in ended_ and status_; the
 * waiting methods and the destructor rely on that. Signal state and CPU time are read from the
 * process's entries in /proc.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

ChildProcess::ChildProcess(const std::vector<std::string>& words, const ChildStart& start) {
    std::vector<std::string> arguments = words;
    std::vector<char*> argv;
    // The pointers refer into arguments, which must not change afterwards. Everything that
    // allocates memory is done before fork, since the child may not allocate.
    for (std::string& word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string folder = start.workingFolder.string();
    const std::string errors = start.standardError.string();
    pid_ = ::fork();
    if (pid_ != 0) return;
    // The child: only async-signal-safe calls until exec.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    if (start.closedStandardDescriptors) {
        for (int descriptor = 0; descriptor <= 2; ++descriptor) ::close(descriptor);
    } else if (!errors.empty()) {
        // The folder has already been changed, so a relative path is resolved inside
        // workingFolder.
        const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || ::dup2(file, 2) < 0) ::_exit(126);
        ::close(file);
    }
    // Ignored signals stay ignored across exec, so each of the three is set explicitly rather than
    // inherited from the test. An ignoredSignal outside these three has no effect.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::signal(signal, signal == start.ignoredSignal ? SIG_IGN : SIG_DFL);
    // The signal mask also survives exec; a signal blocked in the test would otherwise stay
    // blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

ChildProcess::~ChildProcess() {
    // Once the process has been collected, its number may belong to another one, so it must not be
    // signalled.
    if (ended_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool ChildProcess::Signal(int signal) const { return ::kill(pid_, signal) == 0; }

bool ChildProcess::WaitUntilSignalIsTaken(int signal) {
    // Bit 0 stands for signal 1, so SIGTERM (15) is tested with 0x4000.
    const unsigned long long bit = 1ull << (signal - 1);
    for (;;) {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(file, line);) {
            const bool mask = line.rfind("SigCgt:", 0) == 0 || line.rfind("SigBlk:", 0) == 0;
            if (mask && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
        }
        if (Ended()) return false;
        std::this_thread::sleep_for(1ms);
    }
}

std::chrono::milliseconds ChildProcess::CpuTime() const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name may itself contain spaces and parentheses, so the last closing one marks its end.
    const std::size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return 0ms;
    // The fields after the command's name in parentheses, from the 3rd (state):
    // utime is the 14th, stime the 15th.
    std::istringstream fields(text.substr(nameEnd + 2));
    std::string field;
    long long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number)
        if (number >= 14) ticks += std::stoll(field);
    // With 100 ticks a second, 250 ticks give 2500 ms.
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

bool ChildProcess::WaitForCpuTime(std::chrono::milliseconds time) {
    while (CpuTime() < time) {
        if (Ended()) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool ChildProcess::Ended() {
    if (ended_) return true;
    int status = 0;
    // 0 means still running. A successful call removes the process's entry, so waitpid cannot
    // report it a second time.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_ = true;
    status_ = status;
    return true;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Ended()) {
        // Running out of time leaves the process alive; the destructor kills it later.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
    if (!WIFEXITED(status_)) return std::nullopt;
    return WEXITSTATUS(status_);
}
