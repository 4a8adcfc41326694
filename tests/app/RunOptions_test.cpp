/*
 * Runs command lines through ParseRunOptions and checks the TRunOptions that come back, the help
 * text, or the message of the Exception thrown for bad input. Most tests go through Parse, which
 * supplies the program's name and drops the help results; the help test calls the parser itself
 * because it needs them. Options are also checked against each other, so some values are refused
 * only in company with others, or for lack of them.
 */
#include "app/RunOptions.h"

#include "base/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TRunOptions Parse(std::vector<std::string> arguments) {
    // The parser expects the program's name as the first argument, so the tests list only what
    // follows it.
    arguments.insert(arguments.begin(), "veldtrunner");
    bool help = false;
    QString helpText;
    return ParseRunOptions(arguments, help, helpText);
}

}  // namespace

TEST(RunOptionsTest, NoArgumentsMeanAnOrdinaryRun) {
    const TRunOptions options = Parse({});
    // An empty optional tells "not given" apart from a value that was given, so no frame count has
    // to serve as a marker.
    EXPECT_FALSE(options.Frames.has_value());
    EXPECT_TRUE(options.ScreenshotPath.empty());
    EXPECT_TRUE(options.ReportPath.empty());
    EXPECT_FALSE(options.Landscape.LandCover);
}

TEST(RunOptionsTest, AllOptionsAreRead) {
    // Values are accepted both as the next argument and after an equals sign, as with --report.
    const TRunOptions options = Parse({"--frames", "30", "--screenshot", "/tmp/view.png", "--report=/tmp/report.json",
                                       "--land-cover", "--data", "/opt/data"});
    EXPECT_EQ(options.Frames, 30);
    EXPECT_TRUE(options.Landscape.LandCover);
    EXPECT_EQ(options.ScreenshotPath, "/tmp/view.png");
    EXPECT_EQ(options.ReportPath, "/tmp/report.json");
    EXPECT_EQ(options.DataFolder, "/opt/data");
}

// The landscape is cyclic by default, and naming a heightmap turns that off unless --cyclic is
// given too. A size of 300x200 is width by height, while a single 257 means a square. The -5 after
// --height-range must be taken as a value although it starts with a dash.
TEST(RunOptionsTest, AHeightmapTakesItsSizeAndRangeAndDoesNotTileUnlessAsked) {
    const TRunOptions options =
        Parse({"--heightmap", "dem.r16", "--heightmap-size", "300x200", "--height-range", "-5", "7.5", "--land-cover"});
    EXPECT_EQ(options.Heightmap.File, "dem.r16");
    // Size and Range are optional, so each is asserted before it is dereferenced.
    ASSERT_TRUE(options.Heightmap.Read.Size);
    EXPECT_EQ(options.Heightmap.Read.Size->Width, 300);
    EXPECT_EQ(options.Heightmap.Read.Size->Height, 200);
    ASSERT_TRUE(options.Heightmap.Read.Range);
    EXPECT_EQ(options.Heightmap.Read.Range->Low, -5);
    EXPECT_EQ(options.Heightmap.Read.Range->High, 7.5f);
    EXPECT_FALSE(options.Landscape.Cyclic);
    EXPECT_TRUE(options.Landscape.LandCover);

    const TRunOptions square = Parse({"--heightmap", "dem.r16", "--heightmap-size", "257", "--cyclic"});
    EXPECT_EQ(square.Heightmap.Read.Size->Width, 257);
    EXPECT_EQ(square.Heightmap.Read.Size->Height, 257);
    EXPECT_FALSE(square.Heightmap.Read.Range);
    EXPECT_TRUE(square.Landscape.Cyclic);
    EXPECT_TRUE(Parse({}).Landscape.Cyclic);
    EXPECT_TRUE(Parse({}).Heightmap.File.empty());
}

// Paths stay the bytes given, also where they are not text in any encoding.
TEST(RunOptionsTest, PathsAreTheBytesGiven) {
    // The literal is split after \xff because a hexadecimal escape takes in every hex digit that
    // follows, and the 2 would become part of it. The bytes \xc3\x28 are malformed UTF-8, so a
    // path converted to text and back would not survive unchanged.
    const TRunOptions options =
        Parse({"--data", "data\xff" "2", "--report", "r\xfe.json", "--screenshot", "s\xc3\x28.png"});
    EXPECT_EQ(options.DataFolder, "data\xff" "2");
    EXPECT_EQ(options.ReportPath, "r\xfe.json");
    EXPECT_EQ(options.ScreenshotPath, "s\xc3\x28.png");
}

TEST(RunOptionsTest, AFixedFrameTimeAndAKeyScriptAreRead) {
    EXPECT_FALSE(Parse({}).FrameTime.has_value());
    EXPECT_FALSE(Parse({}).Keys.has_value());
    const TRunOptions options = Parse({"--frame-time", "16", "--keys", "Up:10-60,Shift:30-60,F8:70"});
    EXPECT_EQ(options.FrameTime, 16.0);
    ASSERT_TRUE(options.Keys.has_value());
    // Frame ranges include both ends, and a single number is a range of one frame: Shift:30-60
    // covers frame 45, while F8:70 is down at 70 and up again at 71.
    EXPECT_TRUE(options.Keys->IsDown(VK_SHIFT, 45));
    EXPECT_TRUE(options.Keys->IsDown(VK_F8, 70));
    EXPECT_FALSE(options.Keys->IsDown(VK_F8, 71));
    EXPECT_EQ(Parse({"--frame-time", "16.5"}).FrameTime, 16.5);
}

TEST(RunOptionsTest, TheWindowSizeIsAWidthAndAHeight) {
    EXPECT_FALSE(Parse({}).WindowSize.has_value());
    EXPECT_EQ(Parse({"--window-size", "1280", "720"}).WindowSize, QSize(1280, 720));
    // 1 and 16384 are the smallest and largest sides accepted. The --frames behind them shows that
    // the option takes two values and leaves the rest of the line alone.
    EXPECT_EQ(Parse({"--window-size", "1", "16384", "--frames", "2"}).WindowSize, QSize(1, 16384));
}

TEST(RunOptionsTest, LandscapeOptionsAreTheLandscapeToolsOnes) {
    // Without them: the program's own landscape, seed included.
    const LandscapeSettings defaults = Parse({}).Landscape;
    // Defaults are compared with ProgramLandscapeSettings rather than with numbers, so a change to
    // the program's landscape needs no change here; only the seed is pinned to 0.
    const LandscapeSettings programs = ProgramLandscapeSettings();
    EXPECT_EQ(defaults.Seed, 0);
    EXPECT_EQ(defaults.Depth, programs.Depth);
    EXPECT_EQ(defaults.Amplitude, programs.Amplitude);

    const TRunOptions options = Parse({"--seed", "42", "--depth", "6", "--roughness", "0.6", "--no-sea",
                                       "--erosion-by-sea", "--light-direction", "0,-1,0", "--frames", "5"});
    EXPECT_EQ(options.Landscape.Seed, 42);
    EXPECT_EQ(options.Landscape.Depth, 6);
    // The f suffix matters: the setting is a float, and 0.6 as a double would not compare equal to
    // it.
    EXPECT_EQ(options.Landscape.Roughness, 0.6f);
    EXPECT_FALSE(options.Landscape.Sea);
    EXPECT_TRUE(options.Landscape.ErosionBySea);
    EXPECT_EQ(options.Landscape.LightDirection.y, -1.0f);
    EXPECT_EQ(options.Frames, 5);
}

TEST(RunOptionsTest, HelpAndVersionAreAnsweredInsteadOfARun) {
    const struct {
        const char* argument;
        const char* textPart;
    } cases[] = {{"--help", "--seed"}, {"-h", "--data DIR"}, {"--help", "--frame-time MS"}, {"--help", "--keys SCRIPT"}, {"--version", "veldtrunner 1.0"}};
    for (const auto& c : cases) {
        // Asking for help or the version is not an error: the parser returns normally, sets the
        // flag and fills the text.
        bool help = false;
        QString text;
        ParseRunOptions({"veldtrunner", c.argument}, help, text);
        EXPECT_TRUE(help) << c.argument;
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.textPart))) << c.argument << ": " << text.toStdString();
    }
    // Every switch appears once with its default, without CLI11's negation mark.
    bool help = false;
    QString text;
    ParseRunOptions({"veldtrunner", "--help"}, help, text);
    EXPECT_TRUE(text.contains("--sea, --no-sea")) << text.toStdString();
    EXPECT_FALSE(text.contains("{false}")) << text.toStdString();
    // The limit in the help is the one the parser enforces: with texture scale 4, depth 12 is the
    // largest, and the bad-input test has depth 13 refused.
    EXPECT_TRUE(text.contains("at most 12 with the default texture scale 4")) << text.toStdString();
}

TEST(RunOptionsTest, TheWindowFrameworksOwnArgumentsArePassedOver) {
    // An option that takes a value loses the value as well: "offscreen" goes with -platform and
    // "fusion" with --style, whereas -reverse goes alone. Otherwise the leftover words would be
    // refused as stray arguments.
    EXPECT_EQ(WithoutFrameworkArguments(
                  {"veldtrunner", "-platform", "offscreen", "--frames", "3", "-reverse", "--style", "fusion"}),
              (std::vector<std::string>{"veldtrunner", "--frames", "3"}));
    EXPECT_EQ(Parse(WithoutFrameworkArguments({"-platform", "xcb", "--seed", "7"})).Landscape.Seed, 7);
}

// Each case gives a part of the message that must tell the user what was wrong, either the option
// or the text typed. Several values are fine by themselves and fail only by combination: --keys
// without --frame-time, --height-range without --heightmap, or --depth together with a heightmap,
// which replaces the random relief. A negated switch such as --no-erosion-by-rain is reported
// under its positive name.
TEST(RunOptionsTest, BadInputIsRejectedWithAMessage) {
    const struct {
        std::vector<std::string> arguments;
        const char* messagePart;
    } cases[] = {
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "-3"}, "--frames"},
        {{"--frames", "many"}, "many"},
        {{"--frames"}, "frames"},
        {{"--report", ""}, "--report"},
        {{"--colour", "red"}, "colour"},
        {{"stray"}, "stray"},
        {{"--land-cover=maybe"}, "land-cover"},
        {{"--data", ""}, "--data needs a folder"},
        {{"--depth", "13"}, "--texture-scale 4 is too large for --depth 13"},
        {{"--depth", "0"}, "--depth 0 cannot be built"},
        {{"--seed", "forty-two"}, "forty-two"},
        {{"--terraces"}, "--terrace-count 0 cannot be built"},
        {{"--light-direction", "1,2"}, "light-direction"},
        {{"--frame-time", "0"}, "--frame-time needs a number of milliseconds"},
        {{"--frame-time", "-16"}, "--frame-time"},
        {{"--frame-time", "soon"}, "soon"},
        {{"--keys", "Up:1-5"}, "--keys needs --frame-time"},
        {{"--frame-time", "16", "--keys", "Jump:3"}, "--keys: \"Jump:3\": unknown key"},
        {{"--frame-time", "16", "--keys", "Up:9-3"}, "--keys: \"Up:9-3\": the last frame comes before"},
        {{"--window-size", "0", "720"}, "--window-size needs a width and a height of 1 to 16384 pixels, not \"0\""},
        {{"--window-size", "1280", "16385"}, "not \"16385\""},
        {{"--window-size", "1280"}, "window-size"},
        {{"--window-size", "wide", "720"}, "wide"},
        {{"--height-range", "0", "1"}, "--height-range needs --heightmap"},
        {{"--heightmap-size", "9"}, "--heightmap-size needs --heightmap"},
        {{"--heightmap", "h.png", "--depth", "6"}, "--depth shapes the random relief"},
        {{"--heightmap", "h.png", "--no-erosion-by-rain"}, "--erosion-by-rain shapes the random relief"},
        {{"--heightmap", "h.png", "--height-range", "3", "1"}, "--height-range needs LOW below HIGH"},
        {{"--heightmap", "h.png", "--height-range", "3"}, "height-range"},
        {{"--heightmap", "h.raw", "--heightmap-size", "0"}, "--heightmap-size"},
        {{"--heightmap", "h.raw", "--heightmap-size", "9x"}, "\"9x\""},
    };
    for (const auto& c : cases) {
        try {
            Parse(c.arguments);
            ADD_FAILURE() << "accepted: " << testing::PrintToString(c.arguments);
        } catch (const Exception& error) {
            // Only the part is looked for, so the wording around it may change freely.
            EXPECT_NE(std::string(error.what()).find(c.messagePart), std::string::npos) << error.what();
        }
    }
}
