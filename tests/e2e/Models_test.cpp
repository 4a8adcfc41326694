// The program with models of the user's own: the MD2 characters and 3DS
// models of Debian's assimp-testmodels walked and scattered over the
// landscape, fitted to the scene; bad model files refused with their names.
// Runs with a fixed frame time, so that each run is the same; the screenshots
// are kept in the build folder (e2e/artefacts) for a person to look at.

#include "TempDirectory.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QProcess>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using nlohmann::json;

constexpr int kTimeoutMs = 120000;
// The installed package's folder. The tests that walk its models or draw one without a skin skip
// themselves when sydney.md2 is not there.
const std::filesystem::path kTestModels = "/usr/share/assimp/models";

// The initial values, -1 and a null report, are what a caller gets when the program crashes or
// does not end, so exitCode has to be checked before fields of the report are read.
struct TRun {
    int exitCode = -1;
    std::string errors;
    json report;
};

// Runs the program in a folder holding its data files with the arguments,
// for 120 frames of 16 ms, and reads its report; the screenshot is kept as
// artefact (when given).
TRun RunProgram(QStringList arguments, const std::string& artefact = {}) {
    TempDirectory folder;
    QProcess assets;
    assets.start(QStringLiteral(VELDT_ASSETS_PATH), {"--output", QString::fromStdString(folder.path().string())});
    EXPECT_TRUE(assets.waitForFinished(kTimeoutMs) && assets.exitCode() == 0) << "veldt-assets failed";

    const std::string report = (folder / "report.json").string(), screenshot = (folder / "view.png").string();
    // The list was passed by value, so adding the fixed options does not change the caller's.
    arguments << "--frames"
              << "120"
              << "--frame-time"
              << "16"
              << "--report" << QString::fromStdString(report) << "--screenshot" << QString::fromStdString(screenshot);
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(folder.path().string()));
    program.start(QStringLiteral(VELDTRUNNER_PATH), arguments);
    TRun run;
    // False from the wait covers both a program that never started and one that runs past the
    // limit; the exit status adds the crash.
    if (!program.waitForFinished(kTimeoutMs) || program.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "veldtrunner crashed or did not end";
        program.kill();
        // Waits for the killed process to be gone, since a QProcess should not be destroyed while
        // its program still runs.
        program.waitForFinished();
        return run;
    }
    run.exitCode = program.exitCode();
    run.errors = program.readAllStandardError().toStdString();
    std::ifstream file(report);
    // A run without a report keeps the null value, and the tests notice that themselves.
    if (file) run.report = json::parse(file);
    // A missing screenshot is no failure here, because a run that stops at start-up may have none.
    // The copy is made while folder is still in scope.
    if (!artefact.empty() && std::filesystem::exists(screenshot)) {
        const std::filesystem::path kept = std::filesystem::path(E2E_ARTEFACTS_DIR) / (artefact + ".png");
        std::filesystem::create_directories(kept.parent_path());
        // Without overwrite_existing the copy would throw as soon as a picture from an earlier run
        // lies there.
        std::filesystem::copy_file(screenshot, kept, std::filesystem::copy_options::overwrite_existing);
    }
    return run;
}

}  // namespace

TEST(ModelsTest, TheTestModelsWalkTheLandscapeFittedToItWithTheirSkins) {
    if (!std::filesystem::exists(kTestModels / "MD2/sydney.md2")) GTEST_SKIP() << "assimp-testmodels is not installed";
    // Two characters that differ in how their running animation is found: one has no animation
    // named exactly "run", so another is chosen and announced, while the other has it and must
    // cause no notice.
    const struct {
        const char* character;
        const char* skin;
        const char* scenery;
        const char* run;  // the running animation chosen
        bool notice;      // whether the choice is said on standard error
    } cases[] = {
        // Sydney's run frames are named run001 ... : the animation "run0".
        {"MD2/sydney.md2", "MD2/sydney.bmp", "3DS/fels.3ds", "run0", true},
        {"MD2/faerie.md2", "MD2/faerie2.bmp", "3DS/test1.3ds", "run", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.character);
        const std::string character = (kTestModels / c.character).string();
        const std::string skin = (kTestModels / c.skin).string();
        const std::string scenery = (kTestModels / c.scenery).string();
        // The picture is kept under the model's base name, sydney or faerie.
        const TRun run = RunProgram({"--character", QString::fromStdString(character), "--skin",
                                     QString::fromStdString(skin), "--scenery", QString::fromStdString(scenery)},
                                    std::filesystem::path(c.character).stem().string());
        // ASSERT leaves the whole test and not just this case, so a failure with the first model
        // keeps the second from running.
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const json& report = run.report;
        ASSERT_TRUE(report.is_object());
        EXPECT_EQ(report["startup_error"], nullptr);
        EXPECT_EQ(report["character_file"], character);
        EXPECT_EQ(report["skin_file"], skin);
        EXPECT_EQ(report["animations_file"], nullptr);
        EXPECT_EQ(report["weapon_file"], nullptr) << "the program's gun fits only its own character";
        EXPECT_EQ(report["scenery_file"], scenery);
        EXPECT_EQ(report["actor"]["frame_count"], 198);
        EXPECT_EQ(report["stand_animation"], "stand");
        EXPECT_EQ(report["run_animation"], c.run);
        EXPECT_EQ(report["actor"]["animation"], "stand");
        // Compares the presence of the notice with the expected flag, so a notice too many fails
        // just as a missing one does.
        EXPECT_EQ(run.errors.find("has no animation \"run\"") != std::string::npos, c.notice) << run.errors;
        // test1.3ds names its pictures in capitals (IMAGE1.JPG beside IMAGE1.jpg): found all the same.
        EXPECT_EQ(run.errors.find("texture"), std::string::npos) << run.errors;
        // Standing with its feet on the ground under the anchor.
        ASSERT_TRUE(report["actor"]["lowest_point"].is_number());
        EXPECT_NEAR(report["actor"]["lowest_point"].get<double>(), report["ground_height_at_anchor"].get<double>(),
                    0.05);
        // Scaled uniformly, about as the program's own character (56 units at 0.04).
        const json& scale = report["character_scale"];
        // Compared exactly: a uniform scale has the same number on its three axes, so no tolerance
        // is needed.
        EXPECT_EQ(scale[0], scale[1]);
        EXPECT_EQ(scale[0], scale[2]);
        EXPECT_NEAR(scale[0].get<double>(), 0.04, 0.01);
        EXPECT_EQ(report["scenery_scale"][0], report["scenery_scale"][2]);
        EXPECT_EQ(report["mushrooms"].size(), 15u);
        EXPECT_EQ(report["frames"], 120);
    }
}

// The share of pixels of two pictures of one size whose colours differ by
// more than tolerance in some channel.
double DifferingShare(const QImage& a, const QImage& b, int tolerance) {
    // A pixel counts once however many of its channels differ, and a difference equal to the
    // tolerance does not count. The pictures must have the same size, because b is read at a's
    // coordinates, and must not be empty, because the count is divided by the area.
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differing;
        }
    // The width is converted first so that the area is multiplied as a double and cannot overflow
    // an int.
    return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

// Writes the program's own character as glTF, then runs the program once with each file under the
// same keys and fixed frame time. The two reports and the two last pictures must agree, so a loss
// in the conversion shows up as a difference between runs.
TEST(ModelsTest, TheCharacterWrittenAsGltfWalksAsItsMd2) {
    // waste.md2 with its animation list, and the same written by veldt-model as glTF.
    TempDirectory own;
    const QString folder = QString::fromStdString(own.path().string());
    QProcess tool;
    // The one QProcess serves both tools, which works because the first has finished before the
    // second starts. The order matters as well: veldt-model reads the files that veldt-assets has
    // just written.
    tool.start(QStringLiteral(VELDT_ASSETS_PATH), {"--output", folder});
    ASSERT_TRUE(tool.waitForFinished(kTimeoutMs) && tool.exitCode() == 0);
    tool.start(QStringLiteral(VELDT_MODEL_PATH),
               {folder + "/waste.md2", "--actor", "--aaf", folder + "/Quake2Animations.aaf", "--summary", "--gltf",
                folder + "/waste.glb"});
    ASSERT_TRUE(tool.waitForFinished(kTimeoutMs) && tool.exitCode() == 0) << tool.readAllStandardOutput().toStdString();

    // One run stands still after a single key and the other walks and then holds Shift too, so
    // that both the resting and the moving figure are compared.
    for (const char* keys : {"F7:1", "Up:10-60,Shift:30-60"}) {
        SCOPED_TRACE(keys);
        // The first letter of the key script tells the runs apart: "F7:1" gives
        // round_trip_standing and the other round_trip_walking. Different names keep the second
        // pair of pictures from overwriting the first.
        const std::string name = std::string("round_trip_") + (keys[0] == 'F' ? "standing" : "walking");
        const TRun md2 = RunProgram(
            {"--character", folder + "/waste.md2", "--animations", folder + "/Quake2Animations.aaf", "--keys", keys},
            name + "_md2");
        // No animation list is passed here, since the glTF file was written with the animations
        // already in it.
        const TRun glb = RunProgram({"--character", folder + "/waste.glb", "--keys", keys}, name + "_glb");
        ASSERT_EQ(md2.exitCode, 0) << md2.errors;
        ASSERT_EQ(glb.exitCode, 0) << glb.errors;
        EXPECT_EQ(glb.errors.find("veldtrunner:"), std::string::npos) << "nothing to say: " << glb.errors;
        for (const char* key : {"animation", "current_frame", "next_frame", "start_frame", "end_frame", "frame_count",
                                "interval", "visible", "triangle_count"})
            EXPECT_EQ(glb.report["actor"][key], md2.report["actor"][key]) << key;
        EXPECT_EQ(glb.report["stand_animation"], "stand");
        EXPECT_EQ(glb.report["run_animation"], "run");
        EXPECT_NEAR(glb.report["character_scale"][0].get<double>(), md2.report["character_scale"][0].get<double>(),
                    1e-6);
        // Heights and positions pass through another file format and other arithmetic, so they are
        // compared within small tolerances, while the animation's state above must match exactly.
        EXPECT_NEAR(glb.report["actor"]["lowest_point"].get<double>(),
                    md2.report["actor"]["lowest_point"].get<double>(), 1e-3);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(glb.report["anchor"]["position"][k].get<double>(),
                        md2.report["anchor"]["position"][k].get<double>(), 1e-4);
        // RunProgram has copied the screenshots to the artefacts folder under these names, so they
        // are loaded from there and not from the run's own folder.
        const QImage a(
            QString::fromStdString((std::filesystem::path(E2E_ARTEFACTS_DIR) / (name + "_md2.png")).string()));
        const QImage b(
            QString::fromStdString((std::filesystem::path(E2E_ARTEFACTS_DIR) / (name + "_glb.png")).string()));
        ASSERT_FALSE(a.isNull());
        // Equal sizes are what DifferingShare requires. Since a is not null, this also rules out a
        // null b.
        ASSERT_EQ(a.size(), b.size());
        // Edges of the figure may fall on other pixels by a rounding.
        EXPECT_LT(DifferingShare(a, b, 8), 0.002);
    }
}

TEST(ModelsTest, WithoutOptionsTheReportNamesTheProgramsOwnModels) {
    // With no artefact name, no screenshot is kept from this run.
    const TRun run = RunProgram({});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const json& report = run.report;
    // Bare file names, because the data files lie in the program's working directory.
    EXPECT_EQ(report["character_file"], "waste.md2");
    EXPECT_EQ(report["skin_file"], "waste.jpg");
    EXPECT_EQ(report["animations_file"], "Quake2Animations.aaf");
    EXPECT_EQ(report["weapon_file"], "WeaponWaste.md2");
    EXPECT_EQ(report["scenery_file"], "mushroom.3ds");
    EXPECT_EQ(report["stand_animation"], "stand");
    EXPECT_EQ(report["run_animation"], "run");
    // The tolerance leaves room for a value held as a float: 0.04 in single precision is off by
    // about 1e-9.
    EXPECT_NEAR(report["character_scale"][0].get<double>(), 0.04, 1e-7);
    EXPECT_NEAR(report["scenery_scale"][2].get<double>(), 0.028, 1e-7);
    EXPECT_EQ(report["actor"]["frame_count"], 198);
    // The program's notices carry this prefix, so with its own models it must print none.
    EXPECT_EQ(run.errors.find("veldtrunner:"), std::string::npos) << "nothing to say: " << run.errors;
}

TEST(ModelsTest, BadModelFilesAreNamedAndEndTheRunWithStatusOne) {
    TempDirectory own;
    // The temporary streams close at the end of each statement, so the files are complete before a
    // run opens them.
    std::ofstream(own / "text.md2") << "this is not a model\n";
    std::ofstream(own / "model.xyz") << "xyz";
    std::ofstream(own / "broken.bmp") << "BM broken";
    const std::string text = (own / "text.md2").string(), unknown = (own / "model.xyz").string(),
                      broken = (own / "broken.bmp").string(), missing = (own / "missing.md2").string();
    const std::string sydney = (kTestModels / "MD2/sydney.md2").string();
    // Each case fails in its own way: text under a model's extension, a file that does not exist,
    // an unknown extension, a bitmap with little more than its first two letters, and an animation
    // the model does not have. For the last one the message must name the animation, not a file.
    const struct {
        QStringList arguments;
        std::string named;
    } cases[] = {
        {{"--character", QString::fromStdString(text)}, text},
        {{"--character", QString::fromStdString(missing)}, missing},
        {{"--scenery", QString::fromStdString(unknown)}, unknown},
        {{"--character", QString::fromStdString(sydney), "--skin", QString::fromStdString(broken)}, broken},
        {{"--character", QString::fromStdString(sydney), "--stand-animation", "dance"}, "dance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // A small landscape: the run stops at the file.
        const TRun run = RunProgram(QStringList(c.arguments) << "--depth"
                                                             << "4");
        // 1 is an orderly refusal by the program; a crash or a hang would leave the -1 from TRun.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
        ASSERT_TRUE(run.report["startup_error"].is_string());
        EXPECT_NE(run.report["startup_error"].get<std::string>().find(c.named), std::string::npos);
    }
}

TEST(ModelsTest, ACharacterWithoutASkinIsDrawnUntexturedAndSaysSo) {
    if (!std::filesystem::exists(kTestModels / "MD2/sydney.md2")) GTEST_SKIP() << "assimp-testmodels is not installed";
    TempDirectory own;
    // The model is copied alone and under another name, because in its own folder it lies beside
    // sydney.bmp, which could be found as its skin.
    std::filesystem::copy_file(kTestModels / "MD2/sydney.md2", own / "girl.md2");
    const TRun run = RunProgram({"--character", QString::fromStdString((own / "girl.md2").string())}, "untextured");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // A missing skin does not stop the run: the status is 0 and the report has no skin, but a
    // notice on standard error names the model.
    EXPECT_EQ(run.report["skin_file"], nullptr);
    EXPECT_NE(run.errors.find("no skin found"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("girl.md2"), std::string::npos) << run.errors;
}
