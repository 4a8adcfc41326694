#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/landscape_tool/ProgressDisplay.h"

namespace {

using Updates = std::vector<std::pair<std::string, int>>;

std::string Show(bool terminal, const Updates& updates, int width = 10) {
    std::ostringstream out;
    ProgressDisplay display(out, terminal, width);
    for (const auto& [task, progress] : updates) display.Update(task, progress);
    display.Finish();
    return out.str();
}

}  // namespace

TEST(ProgressDisplay, PlainOutputWritesALinePerStepAndPerTenth) {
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
    EXPECT_EQ(Show(false, updates),
              "Landscape generation: 0%\nRain: 0%\nRain: 10%\nRain: 35%\nRain: 100%\nLife: 0%\nLife: 100%\n");
}

TEST(ProgressDisplay, TerminalRedrawsOneLinePerStepOnlyWhenSomethingChanged) {
    const Updates updates = {
        {"Rain erosion", 0}, {"Rain erosion", 0}, {"Rain erosion", 50}, {"Rain erosion", 50}, {"Life", 100}};
    EXPECT_EQ(Show(true, updates),
              "\rRain erosion [          ]   0%"
              "\rRain erosion [#####     ]  50%"
              "\n"
              "\rLife [##########] 100%"
              "\n");
}

TEST(ProgressDisplay, TerminalClampsProgressToZeroToHundred) {
    std::ostringstream out;
    ProgressDisplay display(out, true, 4);
    display.Update("Step", 100);
    display.Update("Step", -5);
    display.Update("Step", 250);
    EXPECT_EQ(out.str(), "\rStep [####] 100%\rStep [    ]   0%\rStep [####] 100%");
}
