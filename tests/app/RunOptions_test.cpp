#include "app/RunOptions.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TRunOptions Parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("veldtrunner"));
    bool help = false;
    QString helpText;
    return ParseRunOptions(arguments, help, helpText);
}

}  // namespace

TEST(RunOptionsTest, NoArgumentsMeanAnOrdinaryRun) {
    const TRunOptions options = Parse({});
    EXPECT_FALSE(options.Frames.has_value());
    EXPECT_TRUE(options.ScreenshotPath.isEmpty());
    EXPECT_TRUE(options.ReportPath.isEmpty());
    EXPECT_FALSE(options.LandCover);
}

TEST(RunOptionsTest, AllOptionsAreRead) {
    const TRunOptions options =
        Parse({"--frames", "30", "--screenshot", "/tmp/view.png", "--report=/tmp/report.json", "--land-cover"});
    EXPECT_EQ(options.Frames, 30);
    EXPECT_TRUE(options.LandCover);
    EXPECT_EQ(options.ScreenshotPath, "/tmp/view.png");
    EXPECT_EQ(options.ReportPath, "/tmp/report.json");
}

TEST(RunOptionsTest, BadInputIsRejectedWithAMessage) {
    const struct {
        QStringList arguments;
        const char* messagePart;
    } cases[] = {
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "-3"}, "--frames"},
        {{"--frames", "many"}, "many"},
        {{"--frames"}, "frames"},
        {{"--report", ""}, "--report"},
        {{"--colour", "red"}, "colour"},
        {{"stray"}, "stray"},
        {{"--land-cover=yes"}, "land-cover"},
    };
    for (const auto& c : cases) {
        try {
            Parse(c.arguments);
            ADD_FAILURE() << "accepted: " << c.arguments.join(' ').toStdString();
        } catch (const Exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos) << error.what();
        }
    }
}
