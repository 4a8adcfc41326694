/*
 * Turns a stream of step names and percentages into either one terminal line redrawn in place or
 * occasional log lines. Update compares each call with the remembered step and percentage, closes
 * the previous step through CompleteTask when the name changes, then draws. Finish clears the
 * started flag, so the next Update counts as a new step.
 */
#include "tools/landscape_tool/ProgressDisplay.h"

#include <algorithm>

ProgressDisplay::ProgressDisplay(std::ostream& out, bool terminal, int barWidth)
    : out_(out), terminal_(terminal), barWidth_(std::max(1, barWidth)) {}

void ProgressDisplay::Update(const std::string& task, int progress) {
    progress = std::clamp(progress, 0, 100);
    const bool newTask = !started_ || task != task_;
    if (!newTask && progress == progress_) return;

    if (newTask && started_) {
        CompleteTask();
        if (terminal_) out_ << '\n';
    }
    // The tenth has to rise: 19 to 20 prints a line, 20 to 29 does not. A new step prints whatever
    // its percentage.
    if (!terminal_ && (newTask || progress / 10 > lastTenth_)) {
        out_ << task << ": " << progress << "%\n";
        lastTenth_ = progress / 10;
    }
    started_ = true;
    task_ = task;
    progress_ = progress;
    if (terminal_) Redraw();
    out_.flush();
}

void ProgressDisplay::CompleteTask() {
    if (progress_ == 100) return;
    progress_ = 100;
    if (terminal_) Redraw();
    else out_ << task_ << ": 100%\n";
}

void ProgressDisplay::Redraw() {
    // Rounds down, so the bar is full only at 100: with 30 cells, 48% fills 14 and 99% fills 29.
    const int filled = progress_ * barWidth_ / 100;
    std::string line = task_ + " [" + std::string(filled, '#') + std::string(barWidth_ - filled, ' ') + "] ";
    const std::string percent = std::to_string(progress_) + "%";
    // Padded to a fixed width, so that each redraw covers the one before.
    line += std::string(4 - std::min<size_t>(4, percent.size()), ' ') + percent;
    out_ << '\r' << line;
}

void ProgressDisplay::Finish(bool completed) {
    if (started_ && completed) CompleteTask();
    if (terminal_ && started_) out_ << '\n';
    out_.flush();
    started_ = false;
}
