// The terrain of the program's landscape drawn for real, in a headless OpenGL
// context of the program's view size: culling each tile by its own height
// range leaves the picture exactly as the culling by one sphere for all tiles
// drew it, with far fewer triangles.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "HeadlessGLContext.h"
#include "landscape/GLRandomHDS.h"
#include "landscape/LandscapeSettingTable.h"
#include "scene/Bitmap24.h"
#include "scene/GLExtensions.h"
#include "scene/GLMaterial.h"
#include "scene/GLSceneObject.h"
#include "scene/GLWorld.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

constexpr int kViewWidth = 482, kViewHeight = 281;

// A ground picture with detail at every texel, so that any shift of the
// geometry shows in the pixels.
TBitmap24 GroundPicture() {
    TBitmap24 picture(64, 64);
    uint32_t noise = 7;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            noise = noise * 1103515245u + 12345u;
            const auto shade = static_cast<uint8_t>(96 + ((x ^ y) & 15) * 6 + ((noise >> 16) & 31));
            picture.SetPixels(x, y,
                              RGBToColor(shade, static_cast<uint8_t>(shade * 3 / 4), static_cast<uint8_t>(shade / 2)));
        }
    return picture;
}

// The program's scene reduced to the terrain: the landscape, the terrain in its
// dummy cube, the character's anchor and the third-person camera behind it.
class TerrainCulling : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT(gl);
        ReadGLExtensions(HeadlessGLContext::procAddress);
        TGLLightSource* light = world.Objects().AddNewChild<TGLLightSource>();
        light->SetLightStyle(lsParallel);
        light->SetPosition(0, -10, 0);
        TGLDummyCube* dcTerrain = world.Objects().AddNewChild<TGLDummyCube>();
        terrain = dcTerrain->AddNewChild<TGLTerrainRenderer>();
        terrain->SetUp(0, 0, 1);
        terrain->SetDirection(0, 1, 0);
        TGLFaceProperties& ground = terrain->Material().FrontProperties();
        ground.SetAmbient(ColorMake(1, 1, 1, 1));
        ground.SetDiffuse(ColorMake(1, 1, 1, 1));
        ground.SetEmission(ColorMake(1, 1, 1, 1));
        terrain->SetMaterialLibrary(&library);
        terrain->SetTilesPerTexture(1);
        library.AddTextureMaterial("Sorn", GroundPicture())
            ->Material()
            .FrontProperties()
            .SetEmission(ColorMake(1, 1, 1, 1));

        anchor = dcTerrain->AddNewChild<TGLDummyCube>();
        anchor->SetPosition(0, 1, 0);
        anchor->SetDirection(0, 0, 1);
        TGLDummyCube* dcCamera3rd = anchor->AddNewChild<TGLDummyCube>();
        camera = dcCamera3rd->AddNewChild<TGLCamera>();
        camera->SetFocalLength(100);
        camera->SetDepthOfView(100);
        camera->SetTargetObject(anchor);
        camera->SetPosition(0, 2, -10);
        camera->SetDirection(0, 0, 1);

        // The program's landscape.
        tRandomStream random;
        BuildAndShowLandscape(ProgramLandscapeSettings(), random, landscape, *terrain);
        terrain->SetQualityDistance(100);

        view.SetWorld(&world);
        view.SetCamera(camera);
        view.SetBackgroundColor(ColorMake(166 / 255.0f, 202 / 255.0f, 240 / 255.0f));
        view.SetFogEnable(true);
        view.SetFogColor(ColorMake(191 / 255.0f, 216 / 255.0f, 216 / 255.0f, 1));
        view.SetFogStart(50);
        view.SetFogEnd(100);
    }

    void TearDown() override {
        if (gl.available()) world.DestroyHandles();
    }

    // The anchor at (x, z) facing the angle (degrees from world z), standing 1
    // above the ground, and the camera kept 1 above it and 2 above the ground
    // under itself, as the program's ground following places them.
    void Stand(float x, float z, float degrees) {
        const float angle = degrees * 3.14159265f / 180;
        anchor->SetDirection(std::sin(angle), 0, std::cos(angle));
        const float y = terrain->HeightAt(VectorMake(x, 0, z, 0)) + 1;
        anchor->SetPosition(x, y, z);
        camera->SetPosition(0, 2, -10);
        TVector at = camera->WorldPosition();
        at.y = std::max(y + 1, terrain->HeightAt(at) + 2);
        camera->SetWorldPosition(at);
    }

    struct Frame {
        std::vector<uint8_t> pixels;
        int32_t triangles;
    };

    Frame Draw(TTileCulling culling) {
        terrain->SetTileCulling(culling);
        view.Render(kViewWidth, kViewHeight);
        return {gl.readPixels(), terrain->TrianglesDrawn()};
    }

    HeadlessGLContext gl{kViewWidth, kViewHeight};
    TGLWorld world;
    TGLSceneRenderer view;
    TGLMaterialLibrary library;
    TGLTerrainRenderer* terrain = nullptr;
    TGLDummyCube* anchor = nullptr;
    TGLCamera* camera = nullptr;
    tGLFractalHDS landscape{kProgramLandscapeName};
};

}  // namespace

TEST_F(TerrainCulling, TheProgramsFirstFrameIsUnchangedWithFarFewerTriangles) {
    Stand(0, 0, 0);
    const Frame sphere = Draw(TTileCulling::BoundingSphere);
    // Every tile of the 11 x 11 around the camera, at full resolution.
    EXPECT_EQ(sphere.triangles, 121 * 2110);
    const Frame extent = Draw(TTileCulling::TileExtent);
    EXPECT_TRUE(extent.pixels == sphere.pixels) << "the picture changed";
    EXPECT_LE(extent.triangles, sphere.triangles * 6 / 10) << extent.triangles << " of " << sphere.triangles;
}

TEST_F(TerrainCulling, ThePictureIsUnchangedWhereverTheCameraStands) {
    // Walking and turning over the landscape, with near tiles at full
    // resolution and far ones tessellated (and, once, all tessellated).
    struct Case {
        float x, z, degrees, qualityDistance;
    };
    const Case cases[] = {
        {0, 0, 90, 100},   {0, 0, 180, 100},  {37, -21, 235, 100}, {-60, 75, 10, 30},
        {90, 40, 300, 30}, {13, 110, 135, 0}, {-45, -80, 60, 15},
    };
    for (const Case& c : cases) {
        terrain->SetQualityDistance(c.qualityDistance);
        Stand(c.x, c.z, c.degrees);
        const Frame sphere = Draw(TTileCulling::BoundingSphere);
        const Frame extent = Draw(TTileCulling::TileExtent);
        EXPECT_TRUE(extent.pixels == sphere.pixels)
            << "at (" << c.x << ", " << c.z << ") facing " << c.degrees << " degrees";
        EXPECT_LT(extent.triangles, sphere.triangles);
    }
}
