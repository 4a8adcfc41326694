// Drawing an actor in a headless context: what the screen shows between two
// frames after the actor has advanced.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>

#include "HeadlessGLContext.h"
#include "animation/GLActor.h"
#include "scene/GLExtensions.h"

namespace {

constexpr int kSize = 32;

// A square that stands at x = -1 .. -0.5 in frame 0 and at x = 0.5 .. 1 in
// frame 1 (object coordinates are the view's -1 .. 1 square).
void AddMovingSquare(TGLActor& actor) {
    auto& meshObject = actor.MeshObjects().Add<TMorphableMeshObject>();
    meshObject.SetMode(mmTriangles);
    for (const float x0 : {-1.0f, 0.5f}) {
        TMeshMorphTarget& target = meshObject.MorphTargets().Add();
        const float x1 = x0 + 0.5f;
        for (const auto& [x, y] :
             {std::pair{x0, -1.0f}, {x1, -1.0f}, {x1, 1.0f}, {x0, -1.0f}, {x1, 1.0f}, {x0, 1.0f}}) {
            target.Vertices().Add(x, y, 0);
            target.Normals().Add(0, 0, 1);
        }
    }
    meshObject.MorphTo(0);
    actor.PrepareMesh();
}

struct ActorDrawing : ::testing::Test {
    HeadlessGLContext gl{kSize, kSize};
    TGLActor actor;
    TRenderContextInfo rci;

    void SetUp() override {
        REQUIRE_GL_CONTEXT(gl);
        ReadGLExtensions(HeadlessGLContext::procAddress);
        actor.Material().FrontProperties().SetDiffuse(ColorMake(1, 0, 0));
        AddMovingSquare(actor);
    }
    void TearDown() override { ClearGLExtensions(); }

    // Which columns of the middle row are lit: '#' lit, '.' dark.
    std::string Draw() {
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        actor.Render(rci);
        glFinish();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::string row;
        for (int x = 0; x < kSize; x += 2) row += gl.pixel(x, kSize / 2).r > 128 ? '#' : '.';
        return row;
    }
};

}  // namespace

TEST_F(ActorDrawing, ShowsTheBlendOfTwoFramesAtEveryDrawing) {
    actor.SetAnimationMode(aamLoop);
    EXPECT_EQ(Draw(), "####............");  // frame 0
    actor.DoProgress(0.05, 0.05);           // half a frame at Interval 100
    EXPECT_EQ(Draw(), "......####......");  // halfway to frame 1
    actor.SetFrameInterpolation(afpNone);
    EXPECT_EQ(Draw(), "####............");  // no blending: the current frame
    actor.SetFrameInterpolation(afpLinear);
    actor.DoProgress(0.06, 0.11);  // past the frame boundary: frame 1, a tenth on
    EXPECT_EQ(actor.CurrentFrame(), 1);
    actor.SetCurrentFrameDelta(0);
    EXPECT_EQ(Draw(), "............####");
}
