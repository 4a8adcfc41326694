// The ground texture on the smallest maps, drawn for real in a headless OpenGL
// context: at depth 1 and 2 the renderer raises the tile size above the map,
// and the texture must still repeat over the map as it does at depth 7
// instead of collapsing into one flat colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "HeadlessGLContext.h"
#include "landscape/GLRandomHDS.h"
#include "scene/Bitmap24.h"
#include "scene/GLExtensions.h"
#include "scene/GLMaterial.h"
#include "scene/GLSceneObject.h"
#include "scene/GLWorld.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// Four quadrants: red, green, blue and white.
TBitmap24 QuadrantPicture() {
    constexpr int kSide = 64;
    TBitmap24 picture(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        std::uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < kSide; ++x) {
            const int quadrant = (y < kSide / 2 ? 0 : 2) + (x < kSide / 2 ? 0 : 1);
            static const std::uint8_t kBgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
            std::copy(kBgr[quadrant], kBgr[quadrant] + 3, row + 3 * x);
        }
    }
    return picture;
}

int Distance(HeadlessGLContext::Rgb a, HeadlessGLContext::Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// A world with a camera and a terrain renderer whose ground material "Sorn"
// shows the quadrant picture unlit, turned as the program turns it: heights
// along world y, local x = world -x, local y = world z.
struct GroundScene {
    TGLMaterialLibrary library;
    TGLWorld world;
    TGLSceneRenderer view;
    TGLCamera* camera = world.Objects().AddNewChild<TGLCamera>();
    TGLTerrainRenderer* terrain = world.Objects().AddNewChild<TGLTerrainRenderer>();

    GroundScene() {
        library.AddTextureMaterial("Sorn", QuadrantPicture())->Material().SetMaterialOptions(moNoLighting);
        terrain->SetUp(0, 0, 1);
        terrain->SetDirection(0, 1, 0);
        terrain->SetMaterialLibrary(&library);
        view.SetWorld(&world);
        view.SetCamera(camera);
        view.SetBackgroundColor(ColorMake(0, 0, 0));
    }

    // Looks straight down onto the middle of a map of mapSize cells, from
    // twice its size above it, and draws.
    void RenderFromAbove(int mapSize, HeadlessGLContext& gl) {
        const float size = static_cast<float>(mapSize);
        camera->SetPosition(PointMake(-size / 2, 2 * size + 2, size / 2));
        camera->SetUp(VectorMake(0, 0, 1));
        camera->SetDirection(VectorMake(0, -1, 0));
        view.Render(gl.width(), gl.height());
    }
};

}  // namespace

TEST(SmallMapDrawing, TheGroundShowsItsTextureAtEveryDepth) {
    HeadlessGLContext gl(64, 64);
    REQUIRE_GL_CONTEXT(gl);
    ReadGLExtensions(HeadlessGLContext::procAddress);

    struct Case {
        int depth;
        float tilesPerTexture;  // < 0: as the landscape sets it
    };
    // The last case sets a TilesPerTexture of 0 on the renderer by hand.
    const Case cases[] = {{1, -1}, {2, -1}, {3, -1}, {3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + ", tiles per texture " + std::to_string(c.tilesPerTexture));
        GroundScene scene;
        TGLTerrainRenderer* terrain = scene.terrain;

        tGLFractalHDS landscape("RandomLandscape1");
        LandscapeSettings settings;
        settings.Depth = c.depth;
        settings.Amplitude = 50;
        settings.Roughness = 0.4f;
        settings.Sea = true;
        settings.Cyclic = true;      // as the program has it: the ground repeats without end
        settings.TextureScale = 1;   // one repeat of the texture over the map
        settings.LandCover = false;  // every tile shows the one ground material
        settings.MaterialName = "Sorn";
        tRandomStream random;
        BuildAndShowLandscape(settings, random, landscape, *terrain);
        if (c.tilesPerTexture >= 0) terrain->SetTilesPerTexture(c.tilesPerTexture);

        // Straight down from high enough to see a few repeats of the map.
        scene.RenderFromAbove(landscape.MapSize(), gl);

        // The pixels of an 8 x 8 grid: the ground covers the view, and its
        // texture puts at least two clearly different colours in it.
        int spread = 0;
        const HeadlessGLContext::Rgb first = gl.pixel(4, 4);
        for (int y = 4; y < gl.height(); y += 8) {
            for (int x = 4; x < gl.width(); x += 8) {
                const HeadlessGLContext::Rgb seen = gl.pixel(x, y);
                EXPECT_GT(seen.r + seen.g + seen.b, 0) << "no ground at " << x << "," << y;
                spread = std::max(spread, Distance(first, seen));
            }
        }
        EXPECT_GT(spread, 200) << "the ground is one colour: " << int(first.r) << " " << int(first.g) << " "
                               << int(first.b);
        EXPECT_GT(terrain->TrianglesDrawn(), 0);
        scene.world.DestroyHandles();
        landscape.SetTerrainRenderer(nullptr);
    }
}

// A landscape that does not tile draws its ground: at depth 3 and less the
// map takes one tile of the renderer's (8 cells, which at depth 1 and 2
// repeats the map as the tiling ones do); from depth 4 on its own tiles.
TEST(SmallMapDrawing, ALandscapeThatDoesNotTileDrawsItsGroundAtEveryDepth) {
    HeadlessGLContext gl(64, 64);
    REQUIRE_GL_CONTEXT(gl);
    ReadGLExtensions(HeadlessGLContext::procAddress);
    for (int depth = 1; depth <= 5; ++depth) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        GroundScene scene;
        TGLTerrainRenderer* terrain = scene.terrain;

        tGLFractalHDS landscape("RandomLandscape1");
        LandscapeSettings settings;
        settings.Depth = depth;
        settings.Amplitude = 1;
        settings.Roughness = 0.4f;
        settings.Cyclic = false;
        settings.MaterialName = "Sorn";
        tRandomStream random;
        BuildAndShowLandscape(settings, random, landscape, *terrain);
        ASSERT_TRUE(terrain->OnGetTerrainBounds);

        scene.RenderFromAbove(landscape.MapSize(), gl);
        EXPECT_GT(terrain->TrianglesDrawn(), 0);
        const HeadlessGLContext::Rgb seen = gl.pixel(32, 32);
        EXPECT_GT(seen.r + seen.g + seen.b, 0) << "no ground under the camera";
        scene.world.DestroyHandles();
        landscape.SetTerrainRenderer(nullptr);
    }
}
