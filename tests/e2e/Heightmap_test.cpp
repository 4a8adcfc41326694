// The program on heightmaps made here (a cone, a ramp, a map of 300 x 200
// samples): the character starts at the map's centre, standing on its ground,
// and the report's ground height there is the map's.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TempDirectory.h"
#include "TestPictures.h"

namespace {

using nlohmann::json;

// Applies to each wait for a process; Qt's default would give up after 30 seconds.
constexpr int kTimeoutMs = 120000;

// A map given as a function of column and row, so that a test can work out the height expected at
// a sample without reading the picture back. The name also becomes the PNG's file name.
struct Heightmap {
    const char* name;
    int width, height;
    std::function<uint16_t(int x, int y)> sample;
};

// The samples map onto 0 .. kHigh map units.
constexpr double kHigh = 6400;

// Sample 0 gives 0 and 65535 gives 6400. The ramp's middle sample, 32000, gives about 3125.05.
double MapHeight(const Heightmap& map, int x, int y) { return map.sample(x, y) / 65535.0 * kHigh; }

std::string WritePng(const TempDirectory& folder, const Heightmap& map) {
    // Row after row, with x running fastest, the order in which the encoder is handed the picture.
    std::vector<uint16_t> samples;
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x) samples.push_back(map.sample(x, y));
    const std::string path = (folder / (std::string(map.name) + ".png")).string();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << EncodeTestPNG16(map.width, map.height, 1, samples);
    return path;
}

// What a run leaves behind. The report stays null when there is no report file to open.
struct ProgramRun {
    int exitCode = -1;
    std::string errors;
    json report;
};

// Runs the program for two frames in folder (with the data files made there)
// with the options given.
ProgramRun RunProgram(const TempDirectory& folder, const QStringList& options) {
    const std::string reportPath = (folder / "report.json").string();
    // The data files have to exist before the program starts, because that folder is its working
    // directory.
    QProcess assets;
    assets.start(QStringLiteral(VELDT_ASSETS_PATH), {"--output", QString::fromStdString(folder.path().string())});
    // EXPECT and not ASSERT, here and below: ASSERT returns without a value, which a function
    // returning ProgramRun does not allow.
    EXPECT_TRUE(assets.waitForFinished(kTimeoutMs));
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    program.start(QStringLiteral(VELDTRUNNER_PATH),
                  options + QStringList{"--frames", "2", "--frame-time", "16", "--report",
                                        QString::fromStdString(reportPath)});
    EXPECT_TRUE(program.waitForFinished(kTimeoutMs)) << "veldtrunner does not end";
    ProgramRun run;
    run.exitCode = program.exitCode();
    run.errors = program.readAllStandardError().toStdString();
    std::ifstream file(reportPath);
    EXPECT_TRUE(file.good()) << "no report";
    if (file) run.report = json::parse(file);
    return run;
}

TEST(HeightmapProgram, TheCharacterStartsOnTheGroundAtTheMapsCentre) {
    // The formulas stay within 16 bits: the cone peaks at 65535 in its centre and is flat from 60
    // samples out, the ramp ends at 64000 and the wide map at 42900.
    const Heightmap maps[] = {
        {"cone", 129, 129,
         [](int x, int y) {
             const double d = std::hypot(x - 64.0, y - 64.0);
             return static_cast<uint16_t>(std::lround(std::max(0.0, 1 - d / 60) * 65535));
         }},
        {"ramp", 65, 65, [](int x, int) { return static_cast<uint16_t>(x * 1000); }},
        {"wide", 300, 200, [](int x, int y) { return static_cast<uint16_t>(20000 + 30 * x + 70 * y); }},
    };
    for (const Heightmap& map : maps) {
        SCOPED_TRACE(map.name);
        TempDirectory folder;
        const std::string file = WritePng(folder, map);
        const ProgramRun run = RunProgram(
            folder, {"--heightmap", QString::fromStdString(file), "--height-range", "0", QString::number(kHigh)});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        const json& report = run.report;
        // Stops here after a failed start, since the landscape's fields read below are then not
        // there.
        ASSERT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
        // A landscape of map_size tiles has one more sample than tiles along a side. The grid must
        // hold the map's longer side without being twice as large: for 300 x 200, from 300 to 599
        // samples.
        const int side = report["landscape"]["map_size"].get<int>() + 1;
        EXPECT_GE(side, std::max(map.width, map.height));
        EXPECT_LT(side, 2 * std::max(map.width, map.height));
        // The terrain draws 128 map units a height unit, scaled like the random landscape's by MapSize / 128.
        const double scale = (side - 1) / 128.0 / 128.0;
        // Integer division picks the sample when a side has no middle one: 300 x 200 gives (149,
        // 99), whose value is 20000 + 4470 + 6930 = 31400. For a side of 129 the scale is 1/128,
        // so the cone's peak of 6400 lies at 50.
        const int cx = (map.width - 1) / 2, cy = (map.height - 1) / 2;
        const double ground = report["ground_height_at_anchor"];
        // Tiles hold whole map units.
        EXPECT_NEAR(ground, std::nearbyint(MapHeight(map, cx, cy)) * scale, 1e-4);
        // The anchor is held one unit above the ground, while the figure's lowest point touches
        // it.
        EXPECT_NEAR(report["anchor"]["position"][1].get<double>(), ground + 1.0, 1e-4);
        EXPECT_NEAR(report["actor"]["lowest_point"].get<double>(), ground, 0.05);
        EXPECT_EQ(report["heightmap"]["file"], file);
        EXPECT_EQ(report["heightmap"]["width"], map.width);
        EXPECT_EQ(report["heightmap"]["height"], map.height);
        EXPECT_EQ(report["mushrooms"].size(), 15u);
    }
}

TEST(HeightmapProgram, AHeightmapThatCannotBeReadStopsTheStartUpNamingIt) {
    TempDirectory folder;
    const std::string file = (folder / "broken.png").string();
    // The PNG signature and header chunk take 33 bytes, so cutting at 40 leaves a file that starts
    // like a PNG and breaks off in the chunk after it.
    std::ofstream(file, std::ios::binary) << EncodeTestPNG16(3, 3, 1, std::vector<uint16_t>(9)).substr(0, 40);
    const ProgramRun run = RunProgram(folder, {"--heightmap", QString::fromStdString(file)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.errors, ::testing::HasSubstr("Cannot read the heightmap \"" + file + "\""));
    // A report is written even when the start-up fails, so the error can be checked both there and
    // on standard error.
    ASSERT_TRUE(run.report["startup_error"].is_string());
    EXPECT_THAT(run.report["startup_error"].get<std::string>(), ::testing::HasSubstr(file));
    EXPECT_TRUE(run.report["landscape"].is_null());
}

}  // namespace
