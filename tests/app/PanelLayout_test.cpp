// The tool strip's placement: controls keep their declared places and grow to
// their captions; a grown control pushes the ones after it on its row to the
// right, and the strip grows when its controls need more room.

#include "app/PanelLayout.h"

#include <gtest/gtest.h>

namespace {

// The window's strip as designed: one label on the first row, two labels and
// the check box on the second.
const std::vector<QRect> kDesigned = {{8, 6, 265, 13}, {8, 22, 75, 13}, {96, 22, 86, 13}, {192, 20, 97, 17}};
const QSize kPanel(482, 41);

std::vector<TPanelControl> WithContent(const std::vector<QSize>& content) {
    std::vector<TPanelControl> controls;
    for (size_t i = 0; i < kDesigned.size(); ++i) controls.push_back({kDesigned[i], content[i]});
    return controls;
}

}  // namespace

TEST(PanelLayoutTest, ControlsGrowToTheirCaptionsAndPushTheirRowToTheRight) {
    const struct {
        const char* what;
        std::vector<QSize> content;
        std::vector<QRect> placed;
        QSize panel;
    } cases[] = {
        {"everything fits its designed room", {{200, 13}, {70, 13}, {80, 13}, {90, 17}}, kDesigned, kPanel},
        {"the first row grows alone",
         {{330, 13}, {70, 13}, {80, 13}, {90, 17}},
         {{8, 6, 330, 13}, {8, 22, 75, 13}, {96, 22, 86, 13}, {192, 20, 97, 17}},
         kPanel},
        {"a grown label pushes the next label and the check box, each keeping its gap",
         {{200, 13}, {100, 13}, {80, 13}, {90, 17}},
         {{8, 6, 265, 13}, {8, 22, 100, 13}, {121, 22, 86, 13}, {217, 20, 97, 17}},
         kPanel},
        {"the last control on its row grows alone",
         {{200, 13}, {70, 13}, {80, 13}, {120, 17}},
         {{8, 6, 265, 13}, {8, 22, 75, 13}, {96, 22, 86, 13}, {192, 20, 120, 17}},
         kPanel},
        {"taller captions keep their places and deepen the strip",
         {{200, 15}, {70, 15}, {80, 15}, {90, 19}},
         {{8, 6, 265, 15}, {8, 22, 75, 15}, {96, 22, 86, 15}, {192, 20, 97, 19}},
         {482, 43}},
        {"a row wider than the window widens the strip, with the left margin on the right",
         {{200, 13}, {70, 13}, {300, 13}, {100, 17}},
         {{8, 6, 265, 13}, {8, 22, 75, 13}, {96, 22, 300, 13}, {406, 20, 100, 17}},
         {514, 41}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TPanelPlacement placement = PlacePanelControls(WithContent(c.content), kPanel);
        EXPECT_EQ(placement.Controls, c.placed);
        EXPECT_EQ(placement.Panel, c.panel);
    }
}

TEST(PanelLayoutTest, TheOrderOfTheListDoesNotDecideTheOrderOnARow) {
    // The check box listed first is still pushed by the labels left of it.
    const std::vector<TPanelControl> controls = {
        {{192, 20, 97, 17}, {90, 17}}, {{96, 22, 86, 13}, {80, 13}}, {{8, 22, 75, 13}, {100, 13}}};
    const TPanelPlacement placement = PlacePanelControls(controls, kPanel);
    EXPECT_EQ(placement.Controls, (std::vector<QRect>{{217, 20, 97, 17}, {121, 22, 86, 13}, {8, 22, 100, 13}}));
    EXPECT_TRUE(PlacePanelControls({}, kPanel).Controls.empty());
    EXPECT_EQ(PlacePanelControls({}, kPanel).Panel, kPanel);
}
