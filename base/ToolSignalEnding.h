#pragma once
// How the command-line tools end on SIGINT, SIGTERM and SIGHUP: the
// temporary files of their writes under way and the folders they made for
// unfinished outputs are removed (base/Leftovers), a line on standard error
// says what ended the run, and the process ends with 128 + the signal's
// number. Files already complete stay as they are.
//
// No signal handler does the work: the signals are blocked in every thread
// and one thread of its own waits for them (sigwait), so the clean-up may
// take locks and allocate like any other code.

#include <string>

// Call first in main, before any thread starts (threads inherit the blocked
// signals from the thread that starts them). A signal that the process was
// started ignoring (nohup, for SIGHUP) stays ignored.
void EndOnSignalsWithoutLeftovers(const std::string& programName);
