/*
 * Feeds scripted progress updates to a display that writes into a string stream, then compares the
 * whole text with what is expected. Plain output is checked as separate lines, terminal output as
 * one line redrawn after a carriage return. Most cases go through a helper that also finishes the
 * display, since Finish decides how the last step ends.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/landscape_tool/ProgressDisplay.h"

namespace {

using Updates = std::vector<std::pair<std::string, int>>;

// width is the number of cells in the bar and matters only for terminal output. completed goes to
// Finish: with false the last step keeps the figure it had reached.
std::string Show(bool terminal, const Updates& updates, int width = 10, bool completed = true) {
    std::ostringstream out;
    ProgressDisplay display(out, terminal, width);
    for (const auto& [task, progress] : updates) display.Update(task, progress);
    display.Finish(completed);
    return out.str();
}

}  // namespace

TEST(ProgressDisplay, PlainOutputWritesALinePerStepAndPerTenth) {
    // 4 prints nothing because it is in the same tenth as 0, and 19 is in the same tenth as 10. 35
    // skips a tenth and is printed as it is, not rounded to 30.
    const Updates updates = {{"Landscape generation", 0},
                             {"Rain", 0},
                             {"Rain", 0},
                             {"Rain", 4},
                             {"Rain", 10},
                             {"Rain", 19},
                             {"Rain", 35},
                             {"Rain", 100},
                             {"Life", 0},
                             {"Life", 100}};
    // A step that another follows is done: it reaches 100% before the next, once.
    EXPECT_EQ(Show(false, updates), "Landscape generation: 0%\nLandscape generation: 100%\nRain: 0%\nRain: 10%\n"
                                    "Rain: 35%\nRain: 100%\nLife: 0%\nLife: 100%\n");
}

TEST(ProgressDisplay, EveryStepEndsAtHundredUnlessTheWorkFailed) {
    const Updates updates = {{"Rain", 0}, {"Rain", 37}, {"Life", 20}};
    EXPECT_EQ(Show(false, updates), "Rain: 0%\nRain: 37%\nRain: 100%\nLife: 20%\nLife: 100%\n");
    EXPECT_EQ(Show(false, updates, 10, /*completed=*/false), "Rain: 0%\nRain: 37%\nRain: 100%\nLife: 20%\n");
    // 37% of 4 cells is 1.48, drawn as one full cell.
    EXPECT_EQ(Show(true, {{"Rain", 37}}, 4), "\rRain [#   ]  37%\rRain [####] 100%\n");
    EXPECT_EQ(Show(true, {{"Rain", 37}}, 4, /*completed=*/false), "\rRain [#   ]  37%\n");
}

TEST(ProgressDisplay, TerminalRedrawsOneLinePerStepOnlyWhenSomethingChanged) {
    const Updates updates = {
        {"Rain erosion", 0}, {"Rain erosion", 0}, {"Rain erosion", 50}, {"Rain erosion", 50}, {"Life", 100}};
    EXPECT_EQ(Show(true, updates),
              "\rRain erosion [          ]   0%"
              "\rRain erosion [#####     ]  50%"
              "\rRain erosion [##########] 100%"
              "\n"
              "\rLife [##########] 100%"
              "\n");
}

TEST(ProgressDisplay, TerminalClampsProgressToZeroToHundred) {
    std::ostringstream out;
    ProgressDisplay display(out, true, 4);
    display.Update("Step", 100);
    display.Update("Step", -5);
    // No Finish here, so the expected text has no closing newline.
    display.Update("Step", 250);
    EXPECT_EQ(out.str(), "\rStep [####] 100%\rStep [    ]   0%\rStep [####] 100%");
}
