// A user's scenery drawn as its file describes it, through the core's own
// scene and light, in a headless context (EGL surfaceless): each face group
// in its material's colour, the faces lit from outside, faces without a
// material in light grey, and a picture the model names that is not there
// said once.

#include "GameTestSupport.h"

#include "Chunk3DS.h"
#include "HeadlessGLContext.h"
#include "animation/GLActor.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLExtensions.h"
#include "scene/GLMaterial.h"
#include "scene/GLSceneObject.h"
#include "scene/GLWorld.h"
#include "terrain/GLTerrainRenderer.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {

constexpr int kSize = 64;

Chunk3DS DiffuseMaterial(const std::string& name, float r, float g, float b, const std::string& texture = {}) {
    std::vector<Chunk3DS> children{Chunk3DS(0xA010).Add(ColorFChunk3DS(r / 5, g / 5, b / 5)),
                                   Chunk3DS(0xA020).Add(ColorFChunk3DS(r, g, b))};
    if (!texture.empty()) children.push_back(Chunk3DS(0xA200).Add(Chunk3DS(0xA300).Str(texture)));
    return Material3DSChunk(name, children);
}

// A unit cube standing on z = 0 (the scenery's up axis) whose top is half red
// and half blue, its other faces in two materials whose picture is missing,
// and beside it a square half way up without any material.
void WriteTwoColourBox(const std::filesystem::path& folder) {
    Chunk3DS cubeFaces = FaceList3DS(CubeFaces3DS());  // faces 2 and 3 are the top
    cubeFaces.Add(MaterialGroup3DS("Red", {2}))
        .Add(MaterialGroup3DS("Blue", {3}))
        .Add(MaterialGroup3DS("Sand", {0, 1, 4, 5, 6, 7}))
        .Add(MaterialGroup3DS("Dust", {8, 9, 10, 11}));
    const std::vector<Vertex3DS> square = {{1.5f, 0, 0.5f}, {2.5f, 0, 0.5f}, {2.5f, 1, 0.5f}, {1.5f, 1, 0.5f}};
    const Chunk3DS file = File3DSOf({
        DiffuseMaterial("Red", 1, 0, 0),
        DiffuseMaterial("Blue", 0, 0, 1),
        DiffuseMaterial("Sand", 1, 1, 0, "maps\\GONE.png"),
        DiffuseMaterial("Dust", 0, 1, 1, "maps\\GONE.png"),
        NamedMesh3DS("Box", {VertexList3DS(CubeVertices3DS()), cubeFaces}),
        NamedMesh3DS("Bare", {VertexList3DS(square), FaceList3DS({{0, 1, 2}, {0, 2, 3}})}),
    });
    std::ofstream(folder / "box.3ds", std::ios::binary) << file.Bytes();
}

struct TPixelCounts {
    int red = 0, blue = 0, lightGrey = 0, other = 0;
};

struct SceneryDrawingTest : ::testing::Test {
    HeadlessGLContext gl{kSize, kSize};

    void SetUp() override {
        REQUIRE_GL_CONTEXT(gl);
        ReadGLExtensions(HeadlessGLContext::procAddress);
    }
    void TearDown() override { ClearGLExtensions(); }
};

}  // namespace

TEST_F(SceneryDrawingTest, AUsersSceneryShowsItsOwnMaterialsLitFromOutside) {
    TWorkingFolder folder(true, WriteTwoColourBox);
    TFakeCursor cursor;
    TGLSceneRenderer view;
    std::vector<std::string> notices;
    TGameServices services;
    services.Cursor = &cursor;
    services.View = &view;
    services.Landscape.Depth = 4;
    services.Models.Scenery = "box.3ds";
    services.Notice = [&](const std::string& text) { notices.push_back(text); };
    TVeldtrunnerGame game(services);
    game.FormCreate();
    ASSERT_FALSE(game.StartupError()) << *game.StartupError();
    ASSERT_NE(game.SceneryMaterials(), nullptr);
    EXPECT_EQ(game.SceneryMaterials()->Count(), 4);
    // Two materials name the same missing picture: said once.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("box.3ds\": the texture of material \"Sand\""), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("GONE.png"), std::string::npos) << notices[0];

    // Only the scenery's master, seen from straight above.
    game.GLTerrainRenderer1().SetVisible(false);
    game.Actor1().SetVisible(false);
    const TVector centre = game.ffMushroom().WorldPosition();
    auto* camera = game.GLWorld1().Objects().AddNewChild<TGLCamera>();
    camera->SetPosition(centre.x, centre.y + 40, centre.z);
    camera->SetDirection(0, -1, 0);
    camera->SetUp(0, 0, 1);
    camera->SetFocalLength(50);
    camera->SetDepthOfView(100);
    view.SetCamera(camera);
    view.Render(kSize, kSize);
    glFinish();

    TPixelCounts counts;
    const std::vector<uint8_t> pixels = gl.readPixels();
    const TColorVector sky = view.BackgroundColor();
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (std::abs(r - sky.x * 255) < 2 && std::abs(g - sky.y * 255) < 2 && std::abs(b - sky.z * 255) < 2) continue;
        if (r > 120 && g < 40 && b < 40) ++counts.red;
        else if (b > 120 && r < 40 && g < 40) ++counts.blue;
        else if (r > 120 && std::max({r, g, b}) - std::min({r, g, b}) < 12) ++counts.lightGrey;
        else ++counts.other;
    }
    // The top of the box, half and half, and the square beside it, each a
    // hundred pixels or more of the 64 x 64 view.
    EXPECT_GT(counts.red, 60);
    EXPECT_GT(counts.blue, 60);
    EXPECT_GT(counts.lightGrey, 120);
    EXPECT_LT(counts.other, 20) << "edges only";
    game.DestroyMaterialHandles();
}
