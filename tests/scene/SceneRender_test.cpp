/*
 * Renders small scenes into a 64 x 48 offscreen context and reads pixels back to check fog,
 * visibility, textures, proxies, frame rate and texture units. SceneFixture sets up the common
 * scene in SetUp; a test then changes the square or the renderer, calls Render and checks points
 * with ExpectPixel. The renderer works with the world and camera that SetUp gives it, and the
 * world owns the objects. The final test needs no context, since it computes view volumes only.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>

#include "HeadlessGLContext.h"
#include "TempDirectory.h"
#include "TestJPEG.h"
#include "base/Exceptions.h"
#include "scene/GLExtensions.h"
#include "scene/GLWorld.h"

namespace {

// A 2 x 2 square in the object's x-y plane, texture coordinates 0 .. 1 from
// its lower left corner.
class TestSquare : public TGLSceneObject {
public:
    // The corners run counterclockwise as seen from +z, in agreement with the normal, so the front
    // faces a camera on that side. OpenGL attaches the current texture coordinate when glVertex is
    // called, so glTexCoord must come first in each pair.
    void Draw(TRenderContextInfo&) override {
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glTexCoord2f(0, 0), glVertex3f(-1, -1, 0);
        glTexCoord2f(1, 0), glVertex3f(1, -1, 0);
        glTexCoord2f(1, 1), glVertex3f(1, 1, 0);
        glTexCoord2f(0, 1), glVertex3f(-1, 1, 0);
        glEnd();
    }
};

constexpr int kWidth = 64, kHeight = 48;
const TColorVector kSky = ColorMake(166 / 255.0f, 202 / 255.0f, 240 / 255.0f);
// Differs from the sky by at least 14 steps in each channel, more than the tolerances used, so a
// fogged background cannot pass for a clear one.
const TColorVector kFog = ColorMake(191 / 255.0f, 216 / 255.0f, 216 / 255.0f);

// The program's kind of scene: a parallel light, a camera at (0, 0, 10)
// looking down -z, linear fog from 50 to 100, a sky-blue background, and one
// red square (emission only, so lighting does not change its colour).
struct SceneFixture : ::testing::Test {
    // Declared first and therefore destroyed last: the context outlives the world and the
    // renderer, whose objects may hold OpenGL handles.
    HeadlessGLContext gl{kWidth, kHeight};
    TGLWorld world;
    TGLSceneRenderer renderer;
    // The world owns the camera and the square. These are plain pointers, valid while the world
    // keeps its children.
    TGLCamera* camera = nullptr;
    TestSquare* square = nullptr;

    void SetUp() override {
        REQUIRE_GL_CONTEXT(gl);
        ReadGLExtensions(HeadlessGLContext::procAddress);
        auto* light = world.Objects().AddNewChild<TGLLightSource>();
        light->SetLightStyle(lsParallel);
        light->SetSpotDirection(VectorMake(0, -1, 0));
        camera = world.Objects().AddNewChild<TGLCamera>();
        camera->SetPosition(0, 0, 10);
        camera->SetDirection(0, 0, -1);
        // On a 64 pixel wide view this puts the near plane at 1920 / 1625.6, about 1.18, and shows
        // about 0.42 units to each side per unit of distance.
        camera->SetFocalLength(10);
        camera->SetDepthOfView(200);
        square = world.Objects().AddNewChild<TestSquare>();
        // Five units in front of the camera, the view reaches about 2.1 units to each side, so the
        // square covers the centre and leaves the corners free.
        square->SetPosition(0, 0, 5);
        // With ambient and diffuse black, the light adds nothing to the emission from these terms,
        // and the expected colour can be stated exactly.
        square->Material().FrontProperties().SetAmbient(ColorMake(0, 0, 0));
        square->Material().FrontProperties().SetDiffuse(ColorMake(0, 0, 0));
        square->Material().FrontProperties().SetEmission(ColorMake(1, 0, 0));
        renderer.SetWorld(&world);
        renderer.SetCamera(camera);
        renderer.SetBackgroundColor(kSky);
        renderer.SetFogEnable(true);
        renderer.SetFogColor(kFog);
        renderer.SetFogStart(50);
        renderer.SetFogEnd(100);
    }

    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp stopped early, so there may be no context here.
        // Handles have to be freed while the context still exists, which means before the members
        // are destroyed.
        if (gl.available()) world.DestroyHandles();
        ClearGLExtensions();
    }

    // Colours are given from 0 to 1 and compared in steps of 1/255. y counts upwards from the
    // bottom row, as the upright texture test shows: the top of the picture is found at 3/4 of the
    // height.
    void ExpectPixel(int x, int y, const TColorVector& colour, int tolerance = 3) {
        const HeadlessGLContext::Rgb p = gl.pixel(x, y);
        SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
        EXPECT_NEAR(p.r, colour.x * 255, tolerance);
        EXPECT_NEAR(p.g, colour.y * 255, tolerance);
        EXPECT_NEAR(p.b, colour.z * 255, tolerance);
    }
};

// Blends as linear fog does, with t the share of b. Half red and half fog gives about (223, 108,
// 108) in bytes.
TColorVector Mix(const TColorVector& a, const TColorVector& b, float t) { return a * (1 - t) + b * t; }

}  // namespace

TEST_F(SceneFixture, DrawsTheObjectFoggedByDistanceOverTheBackground) {
    struct Case {
        float distance, scale;
        float fog;  // share of the fog colour: (distance - start) / (end - start), clamped
    };
    // With fog from 50 to 100, distance 5 lies before the start and is clamped to 0, 75 gives 25 /
    // 50 and 95 gives 45 / 50.
    for (const Case c : {Case{5, 1, 0}, Case{75, 10, 0.5f}, Case{95, 10, 0.9f}}) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance);
        // The camera stands at z = 10 and looks down -z, so a distance of 75 means z = -65.
        square->SetPosition(0, 0, 10 - c.distance);
        // The far squares are enlarged tenfold so that they still cover the centre. At distance 95
        // an unscaled one would reach less than a pixel to each side.
        square->SetScale(c.scale, c.scale, c.scale);
        renderer.Render(kWidth, kHeight);
        ExpectPixel(kWidth / 2, kHeight / 2, Mix(ColorMake(1, 0, 0), kFog, c.fog), 4);
        ExpectPixel(0, 0, kSky);  // nothing drawn there: background, unfogged
        ExpectPixel(kWidth - 1, kHeight - 1, kSky);
    }
    // glGetError reports errors left by any earlier call, so one check after the loop covers the
    // three renders.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    square->SetVisible(false);
    renderer.Render(kWidth, kHeight);
    // Hiding the square must bring the background back, which also shows that the frame is cleared
    // and the last image does not remain.
    ExpectPixel(kWidth / 2, kHeight / 2, kSky);
}

TEST_F(SceneFixture, TextureFromAJPEGShowsThePictureUpright) {
    TempDirectory dir;
    TBitmap24 picture(32, 16);  // red on top, blue below
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) picture.SetPixels(x, y, y < 8 ? RGBToColor(255, 0, 0) : RGBToColor(0, 0, 255));
    WriteTestJPEG((dir / "picture.jpg").string(), picture);

    TGLMaterialLibrary library;
    TGLLibMaterial* material = library.AddImageMaterial("picture", (dir / "picture.jpg").string(), false);
    material->Material().FrontProperties().SetEmission(ColorMake(1, 1, 1));
    // Nearest filtering keeps red and blue from blending at their border, and this minifying
    // filter reads no mipmaps.
    material->Material().Texture().SetMinFilter(miNearest);
    material->Material().Texture().SetMagFilter(maNearest);
    square->Material().SetMaterialLibrary(&library);
    square->Material().SetLibMaterialName("picture");
    square->SetScale(2, 2, 2);  // fills the view
    renderer.Render(kWidth, kHeight);

    // The square's emission is red, but the library material is drawn instead.
    ExpectPixel(kWidth / 2, kHeight * 3 / 4, ColorMake(1, 0, 0), 8);
    // The sample points lie well inside the two halves. At 3/4 of the height the ray meets the
    // square about 0.8 units up, which is texture height (0.8 + 2) / 4 = 0.7; here it is 0.3. The
    // tolerance of 8 allows for the JPEG loss.
    ExpectPixel(kWidth / 2, kHeight / 4, ColorMake(0, 0, 1), 8);

    const TGLTexture& texture = material->Material().Texture();
    // The texture exists by now because the render above used the material.
    ASSERT_NE(texture.Handle(), 0u);
    glBindTexture(GL_TEXTURE_2D, texture.Handle());
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);
    // Not persistent: the pixels were dropped once OpenGL had them.
    EXPECT_TRUE(texture.Image().Bitmap().Empty());
    // The size must outlast the pixels, since the bitmap itself can no longer tell it.
    EXPECT_EQ(texture.Image().Width(), 32);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SceneFixture, ProxyDrawsItsMastersGeometryAtItsOwnPlace) {
    square->SetScale(0.5f, 0.5f, 0.5f);
    square->SetPosition(-1.2f, 0, 5);
    auto* proxy = world.Objects().AddNewChild<TGLProxyObject>();
    proxy->SetMasterObject(square);
    // The proxy takes the geometry from the master but not its transform. Both are halved and
    // moved separately, so using the master's place would leave the right-hand spot empty.
    proxy->SetProxyOptions(pooObjects);
    proxy->SetPosition(1.2f, 0, 5);
    proxy->SetScale(0.5f, 0.5f, 0.5f);
    renderer.Render(kWidth, kHeight);

    // At distance 5 the view is 2 * 5 * 0.5 / near wide, about 4.23 units, so a unit is about 15.1
    // pixels. An offset of 1.2 units is then 18 pixels, and each square reaches about 7.6 pixels
    // to either side, leaving the middle clear.
    const float pixelsPerUnit = kWidth / (2 * 5 * (0.5f / camera->ComputeFrustum(kWidth, kHeight).nearPlane));
    const int offset = static_cast<int>(std::lround(1.2f * pixelsPerUnit));
    ExpectPixel(kWidth / 2 - offset, kHeight / 2, ColorMake(1, 0, 0));  // the master
    ExpectPixel(kWidth / 2 + offset, kHeight / 2, ColorMake(1, 0, 0));  // the proxy
    ExpectPixel(kWidth / 2, kHeight / 2, kSky);
}

TEST_F(SceneFixture, FrameRateCountsFramesOverTheMeasuredTime) {
    double now = 10;
    // The clock captures now by reference, so assigning to it moves time on without waiting.
    renderer.SetClock([&] { return now; });
    for (int i = 0; i < 3; ++i) renderer.Render(kWidth, kHeight);
    now = 10.5;
    // Three frames in half a second. Asking for the rate does not count as a frame.
    EXPECT_FLOAT_EQ(renderer.FrameRate(), 6.0f);
    renderer.ResetFrameRate();
    EXPECT_FLOAT_EQ(renderer.FrameRate(), 0.0f);
    now = 11;
    renderer.Render(kWidth, kHeight);
    // The measurement began again at 10.5 with the reset: one frame in the half second up to 11.
    EXPECT_FLOAT_EQ(renderer.FrameRate(), 2.0f);
    EXPECT_THROW(renderer.Render(0, kHeight), Exception);
}

TEST_F(SceneFixture, TexCoordMappingReachesTheUnitsItNames) {
    if (!GLExt().ARB_multitexture) GTEST_SKIP() << "no GL_ARB_multitexture";
    // The texture coordinate array is enabled per client texture unit, so the unit must be
    // selected before glIsEnabled is asked. Unit 0 is selected again afterwards, to leave the
    // state as the code under test expects it.
    auto enabledOn = [](int unit) {
        GLExt().glClientActiveTextureARB(GL_TEXTURE0 + unit);
        const bool enabled = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        GLExt().glClientActiveTextureARB(GL_TEXTURE0);
        return enabled;
    };
    const TMultiTexCoordMapping dual(TMultiTexCoordMapping::Dual);
    EXPECT_TRUE(dual.IsDual());
    // Dual must switch on the arrays of units 0 and 1 together and switch both off again; Main
    // touches unit 0 alone.
    dual.EnableTexCoordArray();
    EXPECT_TRUE(enabledOn(0));
    EXPECT_TRUE(enabledOn(1));
    dual.DisableTexCoordArray();
    EXPECT_FALSE(enabledOn(0));
    EXPECT_FALSE(enabledOn(1));

    const TMultiTexCoordMapping main(TMultiTexCoordMapping::Main);
    EXPECT_FALSE(main.IsDual());
    main.EnableTexCoordArray();
    EXPECT_TRUE(enabledOn(0));
    EXPECT_FALSE(enabledOn(1));
    main.DisableTexCoordArray();
}

TEST(RenderContext, SphereOutsideViewAgainstTheCamerasVolume) {
    TGLCamera camera;
    camera.SetFocalLength(100);
    camera.SetDepthOfView(100);  // near about 1.57, far about 101.6, 35 degrees across
    TRenderContextClippingInfo clipping;
    // View first, then projection: the planes taken from the product are in world coordinates, so
    // the sphere centres need no transform of their own.
    clipping.frustum = ExtractFrustum(MatrixMultiply(camera.ViewMatrix(), camera.ProjectionMatrix(482, 281)));

    struct Case {
        TVector centre;
        float radius;
        bool outside;
    };
    // A sphere is outside when it lies wholly beyond one of the planes. Behind the camera, radius
    // 7 at z = -5 reaches z = 2, past the near plane at 1.57. At z = 105, radius 5 reaches back to
    // 100, inside the far plane at 101.6. At depth 50 the view is about 16 wide to each side, so a
    // centre 30 to the side is about 13 from the plane: radius 5 stays out and 20 reaches in.
    const Case cases[] = {
        {PointMake(0, 0, 50), 1, false},   // straight ahead
        {PointMake(0, 0, -5), 1, true},    // behind
        {PointMake(0, 0, -5), 7, false},   // behind but large enough to pass the near plane
        {PointMake(0, 0, 110), 5, true},   // beyond the far plane
        {PointMake(0, 0, 105), 5, false},  // reaching over it
        {PointMake(-30, 0, 50), 5, true},  // far to the right (the camera looks along +z)
        {PointMake(-30, 0, 50), 20, false}, {PointMake(0, 20, 50), 5, true},  // above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre.x << ", " << c.centre.y << ", " << c.centre.z << " r " << c.radius);
        EXPECT_EQ(IsSphereOutsideView(c.centre, c.radius, clipping), c.outside);
    }
}
