// Drawing a free form in a headless context: per-face-group materials (also
// grouped by material), the winding inversion of mnoInvert, and a model read
// from an MD2 file.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <sstream>

#include "HeadlessGLContext.h"
#include "MD2Writer.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLExtensions.h"

namespace {

constexpr int kSize = 32;

struct MeshDrawing : ::testing::Test {
    HeadlessGLContext gl{kSize, kSize};
    TGLMaterialLibrary library;
    TGLFreeForm mesh;
    TRenderContextInfo rci;

    void SetUp() override {
        REQUIRE_GL_CONTEXT(gl);
        ReadGLExtensions(HeadlessGLContext::procAddress);
        library.Add("Green")->Material().FrontProperties().SetDiffuse(ColorMake(0, 1, 0));
        library.Add("Blue")->Material().FrontProperties().SetDiffuse(ColorMake(0, 0, 1));
        mesh.Material().FrontProperties().SetDiffuse(ColorMake(1, 0, 0));
    }
    void TearDown() override { ClearGLExtensions(); }

    // Draws the mesh with object coordinates as the view's -1 .. 1 square,
    // unlit, back faces culled.
    void Draw() {
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        mesh.Render(rci);
        glFinish();
        GLint frontFace = 0;
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        EXPECT_EQ(frontFace, GL_CCW) << "the winding is restored after drawing";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    std::string Colour(int x, int y) const {
        const HeadlessGLContext::Rgb p = gl.pixel(x, y);
        const auto level = [](std::uint8_t v) { return v > 200 ? '1' : v < 50 ? '0' : '?'; };
        return {level(p.r), level(p.g), level(p.b)};
    }

    // Counter-clockwise quad from (x0, -1) to (x1, 1) as two triangles of a face group.
    void AddQuadGroup(TMeshObject& object, float x0, float x1, const std::string& material) {
        const int first = object.Vertices().Count();
        object.Vertices().Add(x0, -1, 0);
        object.Vertices().Add(x1, -1, 0);
        object.Vertices().Add(x1, 1, 0);
        object.Vertices().Add(x0, 1, 0);
        auto& group = object.FaceGroups().Add<TFGVertexIndexList>();
        group.SetMaterialName(material);
        group.VertexIndices().Add(first, first + 1, first + 2);
        group.VertexIndices().Add(first, first + 2, first + 3);
    }
};

}  // namespace

TEST_F(MeshDrawing, FaceGroupsDrawWithTheirLibraryMaterialsAlsoWhenGroupedByMaterial) {
    auto& object = mesh.MeshObjects().Add<TMeshObject>();
    object.SetMode(mmFaceGroups);
    AddQuadGroup(object, -1, -0.5f, "Green");
    AddQuadGroup(object, -0.5f, 0.5f, "Blue");
    AddQuadGroup(object, 0.5f, 1, "Green");
    const int xs[3] = {4, 16, 28};

    Draw();
    EXPECT_EQ(Colour(xs[0], 16) + Colour(xs[1], 16) + Colour(xs[2], 16), "100100100")
        << "without a library every group takes the object's own material";

    mesh.SetMaterialLibrary(&library);
    for (const bool grouped : {false, true}) {
        object.SetRenderingOptions(grouped ? TMeshObjectRenderingOptions{moroGroupByMaterial} : 0u);
        Draw();
        EXPECT_EQ(Colour(xs[0], 16) + Colour(xs[1], 16) + Colour(xs[2], 16), "010001010") << "grouped " << grouped;
    }

    mesh.SetUseMeshMaterials(false);
    Draw();
    EXPECT_EQ(Colour(xs[1], 16), "100");

    // Indices past the vertices draw nothing rather than reading outside them.
    mesh.SetUseMeshMaterials(true);
    dynamic_cast<TFGVertexIndexList&>(object.FaceGroups()[1]).VertexIndices()[0] = 99;
    Draw();
    EXPECT_EQ(Colour(xs[0], 16) + Colour(xs[1], 16), "010000");
}

TEST_F(MeshDrawing, InvertedNormalsOrientationSwapsWhichSideIsTheFront) {
    auto& object = mesh.MeshObjects().Add<TMeshObject>();
    object.SetMode(mmTriangles);
    object.Vertices().Add(-1, -1, 0);
    object.Vertices().Add(1, -1, 0);
    object.Vertices().Add(0, 1, 0);  // counter-clockwise
    Draw();
    EXPECT_EQ(Colour(16, 12), "100");
    mesh.SetNormalsOrientation(mnoInvert);
    Draw();
    EXPECT_EQ(Colour(16, 12), "000") << "culled as a back face";

    object.SetVisible(false);
    mesh.SetNormalsOrientation(mnoDefault);
    Draw();
    EXPECT_EQ(Colour(16, 12), "000") << "invisible mesh objects are skipped";
}

TEST_F(MeshDrawing, AnMD2ModelDrawsItsFrame) {
    // SmallMD2's quad, scaled so that frame 0 spans x -1 .. 0.6, y -1 .. 0.6.
    MD2Fixture fixture = SmallMD2({"a01"});
    fixture.frames[0].scale = {0.16f, 0.16f, 1};
    fixture.frames[0].translate = {-1, -1, 0};
    std::istringstream stream(MakeMD2(fixture));
    mesh.LoadFromStream("q.md2", stream);
    // The file's corners are stored reversed: clockwise on screen, so the
    // quad shows only with the winding inverted.
    Draw();
    EXPECT_EQ(Colour(8, 8), "000");
    mesh.SetNormalsOrientation(mnoInvert);
    Draw();
    EXPECT_EQ(Colour(8, 8), "100");
    EXPECT_EQ(Colour(28, 28), "000");
}
