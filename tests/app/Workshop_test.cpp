// Files opened from the menus or dropped on the window: a model becomes the
// character (with Shift, the scenery), a picture its skin, through the same
// loading as the command-line options; a file that cannot be used leaves the
// scene as it was and says why in the status bar and an error box.

#include "AppTestSupport.h"

#include "TempDirectory.h"
#include "animation/GLActor.h"
#include "app/RunReport.h"
#include "app/Workshop.h"
#include "landscape/GLRandomHDS.h"
#include "scene/GLSceneObject.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMenuBar>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

// A window on the program's own models, with a folder of files to open.
struct TWorkshopWindow : TTestWindow {
    TWorkshopWindow() : TTestWindow(true) { WriteModelFiles(files.path()); }

    std::string File(const std::string& name) const { return (files.path() / name).string(); }
    std::string WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }
    TWorkshop& Workshop() { return window->Workshop(); }
    const TModelsInUse& InUse() { return window->Game().ModelsInUse(); }

    TempDirectory files;
    // The program's own files stay where the data folders find them, as in the program.
    TWorkingFolder data{true};
};

}  // namespace

TEST(WorkshopTest, ADroppedFileIsTakenByWhatItHolds) {
    TWorkshopWindow test;
    const struct {
        std::string file;
        bool shift;
        TFileRole role;
    } cases[] = {
        {test.File("WeaponWaste.md2"), false, TFileRole::Character},
        {test.File("WeaponWaste.md2"), true, TFileRole::Scenery},
        {test.File("mushroom.3ds"), true, TFileRole::Scenery},
        {test.File("waste.jpg"), false, TFileRole::Skin},
        {test.File("waste.jpg"), true, TFileRole::Skin},
        {test.File("notes.txt"), false, TFileRole::Skin},  // not a model: the picture loader says what is wrong
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(TWorkshop::RoleOfDroppedFile(c.file, c.shift), c.role);
    }
}

TEST(WorkshopTest, AModelDroppedBecomesTheCharacterAndAPictureItsSkin) {
    TWorkshopWindow test;
    ASSERT_FALSE(test.window->StartupError()) << *test.window->StartupError();
    ASSERT_TRUE(test.Workshop().DropFile(test.File("WeaponWaste.md2"), false));
    EXPECT_EQ(test.InUse().CharacterFile, test.File("WeaponWaste.md2"));
    // Fitted as --character fits it: 2.24 units tall, on the ground.
    EXPECT_NE(test.window->Game().Actor1().Scale().x, 0.04f);
    EXPECT_TRUE(test.InUse().WeaponFile.empty()) << "the program's gun goes with its own character only";
    EXPECT_TRUE(test.window->Game().Actor1().Visible());
    EXPECT_TRUE(test.Workshop().StatusMessage().contains(QStringLiteral("WeaponWaste.md2")))
        << test.Workshop().StatusMessage().toStdString();

    ASSERT_TRUE(test.Workshop().DropFile(test.File("WeaponWaste.jpg"), false));
    EXPECT_EQ(test.InUse().CharacterFile, test.File("WeaponWaste.md2")) << "the skin keeps the character";
    EXPECT_EQ(test.InUse().SkinFile, test.File("WeaponWaste.jpg"));
    EXPECT_EQ(test.Workshop().RecentFiles().size(), 2);
    EXPECT_TRUE(test.Workshop().RecentFiles().front().startsWith(QStringLiteral("skin:")));
    EXPECT_TRUE(test.errors.messages.empty());
}

TEST(WorkshopTest, AModelDroppedWithShiftBecomesTheScenery) {
    TWorkshopWindow test;
    ASSERT_TRUE(test.Workshop().DropFile(test.File("WeaponWaste.md2"), true));
    EXPECT_EQ(test.InUse().SceneryFile, test.File("WeaponWaste.md2"));
    EXPECT_EQ(test.InUse().CharacterFile, "waste.md2");
    EXPECT_EQ(test.window->Game().ffMushroom().Parent(), &test.window->Game().dcMushroom());
}

TEST(WorkshopTest, AFileThatCannotBeUsedLeavesTheCharacterAndSaysWhy) {
    TWorkshopWindow test;
    const TGLActor* character = &test.window->Game().Actor1();
    const int triangles = character->MeshObjects().TriangleCount();
    const struct {
        std::string file;
        bool shift;
    } cases[] = {
        {test.WriteFile("broken.md2", "IDP2 and then nothing"), false},
        {test.WriteFile("broken.3ds", "MM"), true},
        {test.WriteFile("notes.txt", "not a picture"), false},
        {test.File("missing.md2"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test.errors.messages.clear();
        EXPECT_FALSE(test.Workshop().DropFile(c.file, c.shift));
        ASSERT_EQ(test.errors.messages.size(), 1u);
        EXPECT_NE(test.errors.messages[0].find(c.file), std::string::npos) << test.errors.messages[0];
        EXPECT_EQ(test.Workshop().StatusMessage().toStdString(), test.errors.messages[0]);
        EXPECT_EQ(&test.window->Game().Actor1(), character);
        EXPECT_EQ(test.InUse().CharacterFile, "waste.md2");
        EXPECT_EQ(test.InUse().SkinFile, "waste.jpg");
        EXPECT_EQ(test.InUse().SceneryFile, "mushroom.3ds");
        EXPECT_EQ(character->MeshObjects().TriangleCount(), triangles);
    }
    EXPECT_TRUE(test.Workshop().RecentFiles().isEmpty());
}

TEST(WorkshopTest, TheReportListsTheMenusAndTheBuilds) {
    TWorkshopWindow test;
    const nlohmann::json report = BuildRunReport(*test.window, 0);
    ASSERT_EQ(report["menu"].size(), 4u);
    EXPECT_EQ(report["menu"][0]["actions"][0]["shortcut"], "Ctrl+O");
    EXPECT_EQ(report["landscape"]["builds"], 1);
    EXPECT_EQ(report["frames_while_building"], 0);
    EXPECT_TRUE(report["startup"]["landscape_ready_ms"].is_number());
    EXPECT_TRUE(report["startup"]["first_frame_ms"].is_null()) << "nothing was painted";
}

namespace {

// Lets the window's events run until the workshop's landscape build has ended.
void WaitForTheBuild(TWorkshopWindow& test) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (test.window->Game().LandscapeBuilding() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(test.window->Game().LandscapeBuilding()) << "the build did not end";
}

LandscapeSettings SmallLandscape(int32_t seed) {
    LandscapeSettings settings = ProgramLandscapeSettings();
    settings.Depth = 6;
    settings.Seed = seed;
    return settings;
}

}  // namespace

// A landscape built from the menus: the progress bar shows while it builds,
// the new landscape is shown when it ends, and the report counts it.
TEST(WorkshopTest, ANewLandscapeBuildsBesideTheFramesAndReplacesTheShownOne) {
    TWorkshopWindow test;
    test.Workshop().BuildLandscape(SmallLandscape(4242));
    EXPECT_FALSE(test.Workshop().BuildProgressBar().isHidden());
    EXPECT_EQ(test.window->Game().Landscape()->Settings().Seed, ProgramLandscapeSettings().Seed);
    ASSERT_NO_FATAL_FAILURE(WaitForTheBuild(test));
    EXPECT_TRUE(test.Workshop().BuildProgressBar().isHidden());
    EXPECT_EQ(test.window->Game().Landscape()->Settings().Seed, 4242);
    EXPECT_EQ(test.window->Game().Landscape()->MapSize(), 64);
    EXPECT_TRUE(test.Workshop().StatusMessage().contains(QStringLiteral("4242")));
    EXPECT_TRUE(test.errors.messages.empty());
    const nlohmann::json report = BuildRunReport(*test.window, 0);
    EXPECT_EQ(report["landscape"]["builds"], 2);
    EXPECT_EQ(report["landscape"]["seed"], 4242);
}

// Cancel stops the build: the landscape stays, the bar goes, the status says so.
TEST(WorkshopTest, CancelLeavesTheLandscapeAsItWas) {
    TWorkshopWindow test;
    LandscapeSettings large = ProgramLandscapeSettings();
    large.Depth = 10;
    large.LandCover = true;
    test.Workshop().BuildLandscape(large);
    EXPECT_TRUE(test.Workshop().Menus().LandCover->isChecked());
    test.Workshop().CancelLandscapeBuild();
    EXPECT_FALSE(test.window->Game().LandscapeBuilding());
    EXPECT_TRUE(test.Workshop().BuildProgressBar().isHidden());
    EXPECT_FALSE(test.Workshop().Menus().LandCover->isChecked());
    EXPECT_TRUE(test.Workshop().StatusMessage().contains(QStringLiteral("cancelled")));
    EXPECT_EQ(test.window->Game().Landscape()->Settings().Seed, ProgramLandscapeSettings().Seed);
    EXPECT_FALSE(test.window->Game().Landscape()->Settings().LandCover);
    EXPECT_EQ(BuildRunReport(*test.window, 0)["landscape"]["builds"], 1);
}

// The shown landscape's exports: its heights as a 16-bit grey PNG of
// (MapSize+1)^2 pixels, and a glTF file; a path that cannot be written says
// so and leaves nothing behind.
TEST(WorkshopTest, TheShownLandscapeIsExportedAsGltfAndItsHeightsAsA16BitPng) {
    TWorkshopWindow test;
    const std::string heights = test.File("heights.png"), gltf = test.File("landscape.glb");
    ASSERT_TRUE(test.Workshop().SaveHeights(heights)) << test.Workshop().StatusMessage().toStdString();
    const QImage picture(QString::fromStdString(heights));
    EXPECT_EQ(picture.size(), QSize(129, 129));
    EXPECT_EQ(picture.format(), QImage::Format_Grayscale16);
    ASSERT_TRUE(test.Workshop().ExportLandscape(gltf)) << test.Workshop().StatusMessage().toStdString();
    std::ifstream file(gltf, std::ios::binary);
    std::string magic(4, '\0');
    file.read(magic.data(), 4);
    EXPECT_EQ(magic, "glTF");
    EXPECT_TRUE(test.errors.messages.empty());

    const std::string unwritable = test.File("no-such-folder/heights.png");
    EXPECT_FALSE(test.Workshop().SaveHeights(unwritable));
    ASSERT_EQ(test.errors.messages.size(), 1u);
    EXPECT_NE(test.errors.messages[0].find("no-such-folder"), std::string::npos) << test.errors.messages[0];
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}

// Land cover switched from the menu builds the shown landscape with it, lit
// from above as --land-cover lights it; switched off again, the light's
// direction goes back with it. A direction of the user's own stays.
TEST(WorkshopTest, LandCoverSwitchedFromTheMenuBuildsTheLandscapeLitAsTheOptionLightsIt) {
    TWorkshopWindow test;
    QAction& landCover = *test.Workshop().Menus().LandCover;
    landCover.trigger();
    ASSERT_NE(test.window->Game().LandscapeBuildSettings(), nullptr);
    EXPECT_TRUE(test.window->Game().LandscapeBuildSettings()->LandCover);
    EXPECT_EQ(test.window->Game().LandscapeBuildSettings()->LightDirection, kLandCoverLightDirection);
    ASSERT_NO_FATAL_FAILURE(WaitForTheBuild(test));
    EXPECT_TRUE(test.window->Game().Landscape()->Settings().LandCover);
    EXPECT_TRUE(landCover.isChecked());

    landCover.trigger();
    ASSERT_NE(test.window->Game().LandscapeBuildSettings(), nullptr);
    EXPECT_FALSE(test.window->Game().LandscapeBuildSettings()->LandCover);
    EXPECT_EQ(test.window->Game().LandscapeBuildSettings()->LightDirection, ProgramLandscapeSettings().LightDirection);
    ASSERT_NO_FATAL_FAILURE(WaitForTheBuild(test));

    LandscapeSettings own = SmallLandscape(8);
    own.LightDirection = TVector{0, -1, 0, 0};
    test.Workshop().BuildLandscape(own);
    ASSERT_NO_FATAL_FAILURE(WaitForTheBuild(test));
    landCover.trigger();
    EXPECT_EQ(test.window->Game().LandscapeBuildSettings()->LightDirection, own.LightDirection);
    test.Workshop().CancelLandscapeBuild();
}
