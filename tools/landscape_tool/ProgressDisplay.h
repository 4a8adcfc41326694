#pragma once
// Shows the running step of a long build and its percentage.
//
// On a terminal one line is redrawn in place:  "Rain erosion simulation [#####     ]  48%".
// Elsewhere (a log file, a pipe) plain lines are written instead: one when a
// step starts and one each time its percentage reaches a further tenth.
// A step that another follows is done: it is shown at 100% before the next.

#include <ostream>
#include <string>

class ProgressDisplay {
public:
    ProgressDisplay(std::ostream& out, bool terminal, int barWidth = 30);

    // Called as often as the build likes; draws only when something changed.
    void Update(const std::string& task, int progress);
    // Ends the last line; the last step is shown at 100% when the work it
    // belongs to completed, as it was left when the work failed.
    void Finish(bool completed = true);

private:
    void Redraw();
    // Shows the current step at 100%, unless it is shown so already.
    void CompleteTask();

    std::ostream& out_;
    bool terminal_;
    int barWidth_;
    bool started_ = false;
    std::string task_;
    int progress_ = -1;
    int lastTenth_ = -1;
};
