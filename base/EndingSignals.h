#pragma once
// The signals that end a run before its time: SIGINT (Ctrl+C), SIGTERM (a
// polite kill) and SIGHUP (the terminal went away). The program and the tools
// end on them in order, with the exit status a shell shows for a process the
// signal ended.

#include <csignal>
#include <string>

inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The signal's name as the system writes it ("SIGTERM"), or "signal N".
std::string SignalName(int signal);

// The exit status of a run a signal ended: 128 + its number.
inline int SignalExitStatus(int signal) { return 128 + signal; }
