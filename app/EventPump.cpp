/*
 * Does the pump's occasional work: the stop check comes first, then events if they are due.
 */
#include "app/EventPump.h"

#include "base/Exceptions.h"

#include <QCoreApplication>

TEventPump::TEventPump(std::chrono::milliseconds interval)
    : interval_(interval), lastRun_(std::chrono::steady_clock::now()) {}

void TEventPump::RunIfDue() {
    callsSinceClockRead_ = 0;
    if (stopRequested_ && stopRequested_()) throw ECancelled("The work was stopped: the run is ending");
    const auto now = std::chrono::steady_clock::now();
    if (now - lastRun_ < interval_) return;
    QCoreApplication::processEvents();
    ++eventRuns_;
    // The clock is read again, so that time spent in the events does not count towards the next
    // interval.
    lastRun_ = std::chrono::steady_clock::now();
}
