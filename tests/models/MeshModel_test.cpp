// The mesh model: counts, blending, normals, centring, materials and the load
// and add sequences (with MD2 fixtures made by tests/support/MD2Writer).

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "MD2Writer.h"
#include "models/GLVectorFileObjects.h"

namespace {

// The targets are added empty, so each test fills in just the vertices and normals it needs. The
// list holds the object, and the returned reference is good while the list lives.
TMorphableMeshObject& MorphableWithTargets(TMeshObjectList& list, int targets) {
    auto& object = list.Add<TMorphableMeshObject>();
    for (int i = 0; i < targets; ++i) object.MorphTargets().Add();
    return object;
}

// Loads from memory instead of from disk. The extension in the name picks the file format, so the
// name matters although no such file exists.
void LoadString(TGLBaseMesh& mesh, const std::string& name, const std::string& bytes) {
    std::istringstream stream(bytes);
    mesh.LoadFromStream(name, stream);
}

void AddString(TGLBaseMesh& mesh, const std::string& name, const std::string& bytes) {
    std::istringstream stream(bytes);
    mesh.AddDataFromStream(name, stream);
}

// A mesh that records what its hooks were given.
class RecordingMesh : public TGLBaseMesh {
public:
    // Counts the call and then runs the base step, so the mesh is still prepared as an ordinary
    // one would be.
    void PrepareMesh() override {
        ++prepared;
        TGLBaseMesh::PrepareMesh();
    }
    void FillAnimationsFromFrameNames(const std::vector<FrameNameEntry>& entries, int frameCount) override {
        names = entries;
        frames = frameCount;
        morphTargetsWhenFilled = MeshObjects().MorphTargetCount();
    }
    int prepared = 0;
    std::vector<FrameNameEntry> names;
    int frames = -1;
    int morphTargetsWhenFilled = -1;
};

}  // namespace

TEST(MeshModel, TriangleCountByModeAndFaceGroupKind) {
    struct Case {
        int mode;       // mesh object mode
        int vertices;   // for the first two modes
        int groupMode;  // face group mode, for mmFaceGroups
        int indices;
        int expected;
    };
    // Leftover corners make no triangle: 7 vertices as triangles give 7 / 3 = 2. A strip gives its
    // count less two, 5 - 2 = 3, and the result stops at 0, so one vertex does not give -1.
    const Case cases[] = {
        {mmTriangles, 7, 0, 0, 2},
        {mmTriangles, 2, 0, 0, 0},
        {mmTriangleStrip, 5, 0, 0, 3},
        {mmTriangleStrip, 1, 0, 0, 0},
        {mmFaceGroups, 0, fgTriangles, 8, 2},
        {mmFaceGroups, 0, fgFlatTriangles, 9, 3},
        {mmFaceGroups, 0, fgTriangleStrip, 6, 4},
        {mmFaceGroups, 0, fgTriangleFan, 2, 0},
    };
    for (const Case& c : cases) {
        TMeshObjectList list(nullptr);
        auto& object = list.Add<TMeshObject>();
        object.SetMode(c.mode);
        object.Vertices().SetCount(c.vertices);
        if (c.mode == mmFaceGroups) {
            auto& group = object.FaceGroups().Add<TFGVertexIndexList>();
            group.SetMode(c.groupMode);
            // The same index repeated makes triangles without area, yet they count: the number of
            // indices decides, not where they point. The object has no vertices in these cases, so
            // the result must come from its groups.
            for (int i = 0; i < c.indices; ++i) group.Add(0);
            object.FaceGroups().Add<TFGIndexTexCoordList>().Add(0, 0, 0);  // one corner: no triangle
        }
        EXPECT_EQ(object.TriangleCount(), c.expected) << "mode " << c.mode << " group mode " << c.groupMode;
    }
    TMeshObject object(nullptr);
    // A mode number that is not a known one is refused when it is set, before anything can be
    // counted with it.
    EXPECT_THROW(object.FaceGroups().Add<TFGVertexIndexList>().SetMode(4), EAssertionFailed);
    EXPECT_THROW(object.SetMode(3), EAssertionFailed);
}

TEST(MeshModel, MorphTargetCountIsTheSmallestAmongMorphableObjects) {
    TMeshObjectList list(nullptr);
    EXPECT_EQ(list.MorphTargetCount(), 0);
    list.Add<TMeshObject>();
    EXPECT_EQ(list.MorphTargetCount(), 0);
    MorphableWithTargets(list, 198);
    // The smaller target count comes second, so taking the first morphable object's count would
    // fail here. The plain object is still in the list and has no targets, yet it does not pull
    // the minimum down to 0.
    MorphableWithTargets(list, 173);
    EXPECT_EQ(list.MorphTargetCount(), 173);
}

TEST(MeshModel, LerpAtTheEndsIsExactlyATargetAndBetweenBlendsWithUnitNormals) {
    TMeshObjectList list(nullptr);
    auto& object = MorphableWithTargets(list, 2);
    TMeshMorphTarget& a = object.MorphTargets()[0];
    TMeshMorphTarget& b = object.MorphTargets()[1];
    // Values whose blend a + (b - a) * t would not round back to b at t = 1.
    a.Vertices().Add(0.1f, 1e-3f, -7.3f);
    b.Vertices().Add(1e7f, 0.3f, 2.9f);
    a.Normals().Add(1, 0, 0);
    b.Normals().Add(-1, 0, 0);  // opposite: half way the blend has no length
    a.Vertices().Add(1, 2, 3);
    b.Vertices().Add(3, 2, 1);
    a.Normals().Add(0, 0, 1);
    b.Normals().Add(0, 1, 0);

    // The ends are compared with exact equality, which a blend computed at t = 1 could miss by a
    // rounding step.
    object.Lerp(0, 1, 1);
    EXPECT_EQ(object.Vertices()[0], b.Vertices()[0]);
    EXPECT_EQ(object.Normals()[1], b.Normals()[1]);
    object.Lerp(0, 1, 0);
    EXPECT_EQ(object.Vertices()[0], a.Vertices()[0]);
    EXPECT_EQ(object.Normals()[1], a.Normals()[1]);

    // Vertex 1 goes from (1, 2, 3) and (3, 2, 1) to (2, 2, 2), exact in floats. Normal 1 blends to
    // (0, 0.5, 0.5), which scaled to length one has y = z = 1 / sqrt(2), about 0.707. Normal 0
    // cancels to zero, where dividing by the length would give NaN.
    object.Lerp(0, 1, 0.5f);
    EXPECT_EQ(object.Vertices()[1], AffineVectorMake(2, 2, 2));
    EXPECT_EQ(object.Normals()[0], AffineVectorMake(0, 0, 0)) << "a zero-length blend stays finite";
    const float h = 1 / std::sqrt(2.0f);
    EXPECT_NEAR(object.Normals()[1].y, h, 1e-6f);
    EXPECT_NEAR(object.Normals()[1].z, h, 1e-6f);

    // With two targets the last valid index is 1.
    EXPECT_THROW(object.Lerp(0, 2, 0.5f), EAssertionFailed);
    // The second target now has three vertices against the first one's two, so they can't be
    // paired up and the blend is refused.
    b.Vertices().Add(0, 0, 0);
    EXPECT_THROW(object.Lerp(0, 1, 0.5f), EAssertionFailed) << "targets of different sizes";
}

TEST(MeshModel, LerpNormalisesEveryBlendedNormalTheSameWay) {
    // Enough normals for the blocks of four and a remainder, with zero-length
    // blends inside a block: each result must be the blend scaled by
    // 1 / sqrt(x * x + y * y + z * z), to the bit.
    TMeshObjectList list(nullptr);
    auto& object = MorphableWithTargets(list, 2);
    // Eleven normals make two blocks of four and a remainder of three. The cancelling pair at 5
    // falls inside the second block and the one at 10 in the remainder, so both paths meet a zero
    // length.
    for (int i = 0; i < 11; ++i) {
        const float f = static_cast<float>(i);
        object.MorphTargets()[0].Normals().Add(0.3f * f - 1, 1 / (f + 1), 0.7f);
        if (i == 5 || i == 10)
            object.MorphTargets()[1].Normals().Add(1 - 0.3f * f, -1 / (f + 1), -0.7f);  // opposite: zero half way
        else object.MorphTargets()[1].Normals().Add(0.5f, f, -0.25f * f);
    }
    object.Lerp(0, 1, 0.5f);
    ASSERT_EQ(object.Normals().Count(), 11);
    for (int i = 0; i < 11; ++i) {
        const TAffineVector& a = object.MorphTargets()[0].Normals()[i];
        const TAffineVector& b = object.MorphTargets()[1].Normals()[i];
        TAffineVector expected;
        for (int k = 0; k < 3; ++k) expected[k] = a[k] + (b[k] - a[k]) * 0.5f;
        // The order of the additions matters: float sums depend on grouping, and another order
        // could change the last bit and fail the exact comparison below.
        const float lengthSquared = expected.x * expected.x + expected.y * expected.y + expected.z * expected.z;
        // A scale of 0 keeps a cancelled normal at zero. Dividing by its length would give
        // infinity, and infinity times zero is NaN.
        const float scale = lengthSquared > 0 ? 1.0f / std::sqrt(lengthSquared) : 0.0f;
        for (int k = 0; k < 3; ++k) expected[k] *= scale;
        EXPECT_EQ(object.Normals()[i], expected) << "normal " << i;
    }
    EXPECT_EQ(object.Normals()[5], AffineVectorMake(0, 0, 0));
}

TEST(MeshModel, MorphToCopiesATargetAndChecksTheIndex) {
    TMeshObjectList list(nullptr);
    auto& empty = list.Add<TMorphableMeshObject>();
    empty.Vertices().Add(5, 5, 5);
    // Index 0 is accepted even when there are no targets, so a mesh without frames can be told to
    // show its first one. Any higher index is still checked, as the next assertion shows.
    empty.MorphTo(0);
    EXPECT_EQ(empty.Vertices().Count(), 1) << "MorphTo(0) without targets changes nothing";
    EXPECT_THROW(empty.MorphTo(1), EAssertionFailed);

    auto& object = MorphableWithTargets(list, 2);
    object.Vertices().Add(9, 9, 9);
    object.Normals().Add(0, 1, 0);
    object.MorphTargets()[1].Vertices().Add(1, 2, 3);  // no normals: the object's stay
    // The target has a vertex but no normal, so (9, 9, 9) is replaced by (1, 2, 3) while the
    // normal (0, 1, 0) set on the object stays.
    object.MorphTo(1);
    EXPECT_EQ(object.Vertices()[0], AffineVectorMake(1, 2, 3));
    EXPECT_EQ(object.Normals()[0], AffineVectorMake(0, 1, 0));
}

TEST(MeshModel, BuildNormalsAddsOneUnitNormalPerFaceAndKeepsDegenerateFacesFinite) {
    TMeshMorphTarget target(nullptr);
    // Two triangles at right angles sharing the edge 0-1, and a degenerate one (3 repeated).
    target.Vertices().Add(0, 0, 0);
    target.Vertices().Add(1, 0, 0);
    target.Vertices().Add(0, 1, 0);  // face in z = 0, normal +z
    target.Vertices().Add(0, 0, 5);  // face in y = 0, normal +y (larger: area must not weigh)
    target.Vertices().Add(2, 2, 2);
    TIntegerList indices;
    // For the first face the edges (1, 0, 0) and (0, 1, 0) give +z; for the second (0, 0, 5) and
    // (1, 0, 0) give (0, 5, 0), cut to +y before adding. Vertices 0 and 1 are in both, so they sum
    // to (0, 1, 1) and end with y = z = 0.707. Weighted by area, y would be five times z.
    indices.Add(0, 1, 2);
    indices.Add(0, 3, 1);
    indices.Add(4, 4, 4);
    indices.Add(0);  // an incomplete triple is ignored
    target.BuildNormals(indices, fgTriangles);
    const float h = 1 / std::sqrt(2.0f);
    EXPECT_NEAR(target.Normals()[0].y, h, 1e-6f);
    EXPECT_NEAR(target.Normals()[0].z, h, 1e-6f);
    EXPECT_EQ(target.Normals()[2], AffineVectorMake(0, 0, 1));
    EXPECT_EQ(target.Normals()[3], AffineVectorMake(0, 1, 0));
    EXPECT_EQ(target.Normals()[4], AffineVectorMake(0, 0, 0));

    // A strip: the second triangle (1, 2, 3) runs the other way, so both face +z.
    TMeshMorphTarget strip(nullptr);
    strip.Vertices().Add(0, 0, 0);
    strip.Vertices().Add(1, 0, 0);
    strip.Vertices().Add(0, 1, 0);
    strip.Vertices().Add(1, 1, 0);
    TIntegerList stripIndices;
    // Taken in plain order the second triangle would face -z and cancel the first one's normal at
    // the shared vertices 1 and 2. Swapping the winding of alternate triangles keeps all four at
    // +z.
    stripIndices.Add(0, 1, 2);
    stripIndices.Add(3);
    strip.BuildNormals(stripIndices, fgTriangleStrip);
    for (const TAffineVector& n : strip.Normals()) EXPECT_EQ(n, AffineVectorMake(0, 0, 1));

    // A fan is a valid face group mode but not one BuildNormals accepts.
    EXPECT_THROW(strip.BuildNormals(stripIndices, fgTriangleFan), EAssertionFailed);
    // The strip has vertices 0 to 3, so 4 is out of range. Read as triangles the list is (0, 1, 2)
    // plus an incomplete 3, 4, so the range check covers the leftover indices too, although they
    // form no face.
    stripIndices.Add(4);
    EXPECT_THROW(strip.BuildNormals(stripIndices, fgTriangles), EAssertionFailed) << "index beyond the vertices";
}

TEST(MeshModel, AutoCenteringMovesByTheChosenAxesOrTheBarycenter) {
    struct Case {
        TMeshAutoCenterings flags;
        TAffineVector firstVertex;  // of frame 0, after centring
    };
    // SmallMD2's frame 0: x in -1 .. 4, y 3 .. 5.5, z 0.5.
    const Case cases[] = {
        {0, {-1, 3, 0.5f}},
        {macCenterX, {-2.5f, 3, 0.5f}},
        {macCenterY | macCenterZ, {-1, -1.25f, 0}},
        {macUseBarycenter | macCenterX, {-2.5f, -1.25f, 0}},
    };
    for (const Case& c : cases) {
        TGLFreeForm mesh;
        // The flags must be set before loading, because the centring is done as part of the load.
        mesh.SetAutoCentering(c.flags);
        LoadString(mesh, "m.md2", MakeMD2(SmallMD2({"a01", "a02"})));
        auto& object = dynamic_cast<TMorphableMeshObject&>(mesh.MeshObjects()[0]);
        EXPECT_EQ(object.Vertices()[0], c.firstVertex) << "flags " << c.flags;
        EXPECT_EQ(object.MorphTargets()[0].Vertices()[0], c.firstVertex) << "targets move too";
    }
}

TEST(MeshModel, LoadReplacesAddAppendsAndEachEndsWithThePrepareStep) {
    RecordingMesh mesh;
    const std::string model = MakeMD2(SmallMD2({"a01"}));
    mesh.LoadFromFile("");
    LoadString(mesh, "", model);
    EXPECT_EQ(mesh.prepared, 0) << "an empty name does nothing";

    LoadString(mesh, "one.md2", model);
    LoadString(mesh, "two.md2", model);
    EXPECT_EQ(mesh.MeshObjects().Count(), 1);
    // The upper-case extension is still recognised as MD2. Adding keeps the object from the last
    // load, giving two, and the three successful calls so far make three prepare steps.
    AddString(mesh, "three.MD2", model);
    EXPECT_EQ(mesh.MeshObjects().Count(), 2);
    EXPECT_EQ(mesh.prepared, 3);
    EXPECT_EQ(mesh.MeshObjects()[0].Owner(), &mesh.MeshObjects());

    // An unknown extension clears the mesh first; a rejected file adds nothing
    // and skips the prepare step.
    EXPECT_THROW(LoadString(mesh, "model.txt", model), EInvalidVectorFile);
    EXPECT_EQ(mesh.MeshObjects().Count(), 0);
    LoadString(mesh, "ok.md2", model);
    // One missing byte is enough for a refusal. The object from ok.md2 stays, since adding does
    // not clear first, and the count of prepare steps goes from 3 to 4 for ok.md2 alone.
    EXPECT_THROW(AddString(mesh, "cut.md2", model.substr(0, model.size() - 1)), EInvalidModelData);
    EXPECT_EQ(mesh.MeshObjects().Count(), 1);
    EXPECT_EQ(mesh.prepared, 4);
}

TEST(MeshModel, MaterialsResolveByExactNameAndAreDroppedByStructureChanges) {
    // Declared before the mesh, so that it is destroyed after the mesh that points to it.
    TGLMaterialLibrary library;
    TGLLibMaterial* skin = library.Add("Skin");
    TGLFreeForm mesh;
    auto& object = mesh.MeshObjects().Add<TMeshObject>();
    auto& named = object.FaceGroups().Add<TFGVertexIndexList>();
    named.SetMaterialName("Skin");
    auto& otherCase = object.FaceGroups().Add<TFGVertexIndexList>();
    otherCase.SetMaterialName("skin");

    mesh.PrepareMaterials();
    EXPECT_EQ(named.MaterialCache(), nullptr) << "no library yet";
    mesh.SetMaterialLibrary(&library);
    mesh.PrepareMaterials();
    EXPECT_TRUE(mesh.MaterialsPrepared());
    EXPECT_EQ(named.MaterialCache(), skin);
    EXPECT_EQ(otherCase.MaterialCache(), nullptr) << "letter case counts";

    mesh.StructureChanged();
    EXPECT_FALSE(mesh.MaterialsPrepared());
    EXPECT_EQ(named.MaterialCache(), nullptr);

    // Prepared again so that there is a cached material to drop; without this the null check after
    // the switch would pass whatever the switch does.
    mesh.PrepareMaterials();
    mesh.SetUseMeshMaterials(false);
    EXPECT_EQ(named.MaterialCache(), nullptr);
}

TEST(MeshModel, SavingNeedsAWriter) {
    TGLFreeForm mesh;
    std::ostringstream out;
    // Caught by hand because the message is checked as well as the type. MD2 can be read but has
    // no writer, and the text names the class concerned.
    try {
        mesh.SaveToStream("model.md2", out);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Export for TGLMD2VectorFile not available.");
    }
}

TEST(MeshModel, ExtentsAndHalfSize) {
    TGLFreeForm mesh;
    TAffineVector min, max;
    // With no vertices the extents stay inside out, min at +infinity and max at -infinity, so the
    // first real vertex would replace both. The dimensions must turn this into zeros instead of
    // passing the infinities on.
    mesh.MeshObjects().GetExtents(min, max);
    EXPECT_TRUE(std::isinf(min.x) && min.x > 0 && std::isinf(max.x) && max.x < 0);
    EXPECT_EQ(mesh.AxisAlignedDimensionsUnscaled(), VectorMake(0, 0, 0, 0));
    mesh.StructureChanged();
    auto& object = mesh.MeshObjects().Add<TMeshObject>();
    object.Vertices().Add(-3, 1, 2);
    object.Vertices().Add(1, 4, -6);
    // The vertices were added directly to the object, so the mesh is told of the change before it
    // is measured again.
    mesh.StructureChanged();
    // Each half size is the largest distance from the origin, not half the box: x is max(3, 1) =
    // 3, y is 4 and z is max(2, 6) = 6. Half the box would be (2, 1.5, 4).
    EXPECT_EQ(mesh.AxisAlignedDimensionsUnscaled(), VectorMake(3, 4, 6, 0));
}
