/*
 * Checks the JSON report of a run: what BuildRunReport reads from a window after keys have been
 * handled, what BuildStartupFailureReport gives when there is no window, and how WriteRunReport
 * puts a report on disk. The window tests press keys, call HandleKeys with a time step in seconds,
 * and only then build the report, which shows the state at that moment.
 */
#include "AppTestSupport.h"

#include "animation/GLActor.h"
#include "app/RunReport.h"
#include "base/Exceptions.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(RunReportTest, ReportsWhatTheWindowShowsAndWhereTheAnchorStands) {
    TTestWindow test;  // no ground texture: the start-up stops early
    test.Press(VK_F8);
    test.Press('A');
    test.Press(VK_UP);
    // All three keys act in this one step of a second: F8 selects the first-person view, A turns
    // mouse look on, and Up carries the anchor from z 0 to z 6.
    test.HandleKeys(1.0);

    const nlohmann::json report = BuildRunReport(*test.window, 17);
    EXPECT_EQ(report["caption"], "fVeldtrunner");
    EXPECT_EQ(report["frames"], 17);
    EXPECT_EQ(report["view"], "first");
    EXPECT_EQ(report["mouse_look"], true);
    EXPECT_EQ(report["label3_bold"], false);
    EXPECT_EQ(report["label4_bold"], true);
    EXPECT_EQ(report["anchor"]["position"], nlohmann::json::array({0.0, 1.0, 6.0}));
    EXPECT_EQ(report["anchor"]["direction"], nlohmann::json::array({0.0, 0.0, 1.0}));
    EXPECT_EQ(report["anchor"]["up"], nlohmann::json::array({0.0, 1.0, 0.0}));
    // The first-person camera moves with the anchor and stays 0.5 above it: the anchor's height of
    // 1 gives 1.5.
    EXPECT_EQ(report["camera_first"], nlohmann::json::array({0.0, 1.5, 6.0}));
    EXPECT_EQ(report["camera_third"], nlohmann::json::array({0.0, 2.0, -4.0}));
    EXPECT_EQ(report["ground_height_at_anchor"], 0.0);
    // With start-up stopped early no landscape exists, so the report has null here and a ground
    // height of 0 above, instead of failing.
    EXPECT_TRUE(report["landscape"].is_null());
    EXPECT_EQ(report["terrain"]["tiles_held"], 0);
    ASSERT_TRUE(report["startup_error"].is_string());
    EXPECT_EQ(report["startup_error"], *test.window->StartupError());
}

TEST(RunReportTest, WritesJsonAndNamesAFileItCannotWrite) {
    TempDirectory folder;
    const nlohmann::json report = {{"frames", 3}};
    WriteRunReport(report, (folder / "report.json").string());
    std::ifstream written(folder / "report.json");
    // The file is parsed before it is compared, so its indentation and line ends do not matter.
    EXPECT_EQ(nlohmann::json::parse(written), report);

    // The folder "missing" is not created, so the file cannot be opened, and the error must give
    // the full path.
    const std::string unwritable = (folder / "missing" / "report.json").string();
    try {
        WriteRunReport(report, unwritable);
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_NE(std::string(error.what()).find(unwritable), std::string::npos) << error.what();
    }
}

TEST(RunReportTest, AStartupFailureReportHoldsTheReasonAndNoFrames) {
    const nlohmann::json report = BuildStartupFailureReport("cannot connect to the X display \":9\"");
    EXPECT_EQ(report["frames"], 0);
    EXPECT_EQ(report["startup_error"], "cannot connect to the X display \":9\"");
    // The reason contains quotation marks; parsing the text again shows that they were escaped
    // properly.
    EXPECT_EQ(nlohmann::json::parse(RunReportText(report)), report);
}

TEST(CharacterTest, TheReportTellsTheCharactersAnimationAndTheWeaponsFrame) {
    TTestWindow test(true);
    TfVeldtrunner& w = *test.window;
    test.Press(VK_UP);
    test.Press(VK_SHIFT);
    // Up with Shift selects "run", which starts at frame 40. The step of 0.01 s is 10 ms, far less
    // than the 100 ms interval, so the animation has not yet moved on to frame 41.
    test.HandleKeys(0.01);
    const nlohmann::json report = BuildRunReport(w, 1);
    const nlohmann::json& actor = report["actor"];
    EXPECT_EQ(actor["animation"], "run");
    EXPECT_EQ(actor["current_frame"], 40);
    EXPECT_EQ(actor["next_frame"], 41);
    EXPECT_EQ(actor["start_frame"], 40);
    EXPECT_EQ(actor["end_frame"], 45);
    EXPECT_EQ(actor["interval"], 100);
    EXPECT_EQ(actor["visible"], true);
    EXPECT_EQ(actor["triangle_count"], w.Game().Actor1().MeshObjects().TriangleCount());
    // Guards the comparison above, which would also hold if both counts were 0.
    EXPECT_GT(actor["triangle_count"].get<int>(), 200);
    // The weapon must show the same frame at the same interval as the character, or it would drift
    // out of the hand.
    EXPECT_EQ(report["weapon"]["current_frame"], 40);
    EXPECT_EQ(report["weapon"]["interval"], 100);
}
