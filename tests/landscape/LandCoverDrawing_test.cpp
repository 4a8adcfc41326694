// A land-covered landscape drawn for real, in a headless OpenGL context: every
// tile shows its own generated material.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "HeadlessGLContext.h"
#include "landscape/GLRandomHDS.h"
#include "scene/GLExtensions.h"
#include "scene/GLMaterial.h"
#include "scene/GLSceneObject.h"
#include "scene/GLWorld.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// The colour each of the 2 x 2 tiles of a MapSize 32 landscape is painted in.
TVector TileColour(int a, int b) {
    static const TVector colours[2][2] = {{VectorMake(1, 0, 0, 1), VectorMake(0, 0, 1, 1)},
                                          {VectorMake(0, 1, 0, 1), VectorMake(1, 1, 0, 1)}};
    return colours[a][b];
}

// The texture modulated by the material's default diffuse grey of 0.8.
bool Near(int value, float expected) { return std::abs(value - 0.8f * expected * 255) <= 30; }

}  // namespace

TEST(LandCoverDrawing, EachTileIsDrawnWithItsOwnGeneratedMaterial) {
    HeadlessGLContext gl(64, 64);
    REQUIRE_GL_CONTEXT(gl);
    ReadGLExtensions(HeadlessGLContext::procAddress);

    TGLMaterialLibrary library;
    TGLWorld world;
    TGLSceneRenderer view;
    TGLCamera* camera = world.Objects().AddNewChild<TGLCamera>();
    TGLTerrainRenderer* terrain = world.Objects().AddNewChild<TGLTerrainRenderer>();
    // Turned as the program turns it: heights along world y, local x = world -x, local y = world z.
    terrain->SetUp(0, 0, 1);
    terrain->SetDirection(0, 1, 0);
    terrain->SetMaterialLibrary(&library);
    view.SetWorld(&world);
    view.SetCamera(camera);
    view.SetBackgroundColor(ColorMake(0, 0, 0));

    // A gentle relief, lit by nothing but its own colours: a texel is its colour.
    auto landscape = std::make_unique<tGLFractalHDS>("RandomLandscape1");
    LandscapeSettings settings;
    settings.Depth = 5;
    settings.Amplitude = 4;
    settings.Roughness = 0.4f;
    settings.Sea = true;
    settings.LandCover = true;
    settings.Lighting = false;
    settings.AmbientLight = 0;
    settings.TextureScale = 2;
    tLandscapeBuildOptions options;
    options.DrawTexture = [](int x, int y, double, const TVector&, TVector& colour) {
        colour = TileColour(x / 32, y / 32);
    };
    tRandomStream random;
    ASSERT_TRUE(BuildAndShowLandscape(settings, random, *landscape, *terrain, {}, options));
    ASSERT_EQ(library.Count(), 4);

    // Straight down onto the middle of each tile in turn.
    for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
            camera->SetPosition(PointMake(-(16.0f * a + 8), 20, 16.0f * b + 8));
            camera->SetUp(VectorMake(0, 0, 1));
            camera->SetDirection(VectorMake(0, -1, 0));
            view.Render(gl.width(), gl.height());
            const HeadlessGLContext::Rgb seen = gl.pixel(32, 32);
            const TVector expected = TileColour(a, b);
            EXPECT_TRUE(Near(seen.r, expected.x) && Near(seen.g, expected.y) && Near(seen.b, expected.z))
                << "tile " << a << "," << b << ": " << int(seen.r) << " " << int(seen.g) << " " << int(seen.b);
        }
    }

    // The landscape frees the textures' OpenGL names; the materials stay.
    TGLLibMaterial* first = library.LibMaterialByName(landscape->TileMaterialName(0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->Material().Texture().Handle(), 0u);
    landscape.reset();
    EXPECT_EQ(library.Count(), 4);
    for (int i = 0; i < library.Count(); ++i) EXPECT_EQ(library.Materials(i).Material().Texture().Handle(), 0u);
    world.DestroyHandles();
}
