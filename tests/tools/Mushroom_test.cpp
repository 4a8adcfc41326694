#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "models/File3DS.h"
#include "models/GLVectorFileObjects.h"
#include "tools/assets/Mushroom.h"

namespace {

struct LoadedMushroom {
    TFile3DS file;
    TMesh3DS* mesh = nullptr;
    TMaterial3DS* material = nullptr;

    LoadedMushroom() {
        const std::vector<std::uint8_t> bytes = MakeMushroom3DS();
        std::istringstream stream(std::string(bytes.begin(), bytes.end()));
        file.LoadFromStream(stream);
        if (file.Objects().MeshCount() == 1) mesh = file.Objects().Mesh(0);
        if (file.Materials().Count() == 1) material = file.Materials().Material(0);
    }
};

}  // namespace

TEST(Mushroom, IsTheSameOnEveryRun) { EXPECT_EQ(MakeMushroom3DS(), MakeMushroom3DS()); }

TEST(Mushroom, OurReaderReadsOneMeshWithOneMaterial) {
    LoadedMushroom m;
    ASSERT_NE(m.mesh, nullptr);
    ASSERT_NE(m.material, nullptr);
    EXPECT_EQ(m.mesh->name, kMushroomMeshName);
    EXPECT_EQ(m.material->name, kMushroomMaterialName);
    EXPECT_GT(m.material->diffuse.r, m.material->diffuse.b);  // a warm brown

    // z up, the base near -40, about 50 units tall, standing on the z axis.
    float minZ = 1e9f, maxZ = -1e9f, maxRadius = 0;
    for (const TAffineVector& v : m.mesh->vertexArray) {
        minZ = std::min(minZ, v.z);
        maxZ = std::max(maxZ, v.z);
        maxRadius = std::max(maxRadius, std::hypot(v.x, v.y));
    }
    EXPECT_FLOAT_EQ(minZ, kMushroomBaseZ);
    EXPECT_NEAR(maxZ - minZ, 50, 5);
    EXPECT_LT(maxRadius, maxZ - minZ);

    // Mapping coordinates for every vertex, every face in the one material group.
    EXPECT_EQ(m.mesh->textArray.size(), m.mesh->vertexArray.size());
    ASSERT_EQ(m.mesh->matArray.size(), 1u);
    EXPECT_EQ(m.mesh->matArray[0].name, kMushroomMaterialName);
    EXPECT_EQ(m.mesh->matArray[0].faces.size(), m.mesh->faceArray.size());
    for (const TFace3DS& f : m.mesh->faceArray) {
        EXPECT_LT(f.v1, m.mesh->NVertices());
        EXPECT_LT(f.v2, m.mesh->NVertices());
        EXPECT_LT(f.v3, m.mesh->NVertices());
    }

    // Three smoothing groups besides the flat bottom.
    ASSERT_EQ(m.mesh->smoothArray.size(), m.mesh->faceArray.size());
    const std::set<std::uint32_t> groups(m.mesh->smoothArray.begin(), m.mesh->smoothArray.end());
    EXPECT_EQ(groups, (std::set<std::uint32_t>{0, kStemGroup, kCapTopGroup, kCapUnderGroup}));
}

TEST(Mushroom, FacesAreWoundCounterClockwiseSeenFromOutside) {
    // Every face normal (corner order a, b, c) points out of the solid: away from the
    // axis on the stem, down under the cap and the base, out of the cap on its top.
    LoadedMushroom m;
    ASSERT_NE(m.mesh, nullptr);
    int outward = 0;
    for (std::size_t i = 0; i < m.mesh->faceArray.size(); ++i) {
        const TFace3DS& f = m.mesh->faceArray[i];
        const auto& v = m.mesh->vertexArray;
        const TAffineVector n = VectorCrossProduct(v[f.v2] - v[f.v1], v[f.v3] - v[f.v1]);
        const TAffineVector centre = (v[f.v1] + v[f.v2] + v[f.v3]) * (1.0f / 3);
        TAffineVector out;
        switch (m.mesh->smoothArray[i]) {
            case kStemGroup: out = {centre.x, centre.y, 0}; break;
            case kCapTopGroup: out = centre - TAffineVector{0, 0, -14}; break;
            default: out = {0, 0, -1}; break;
        }
        if (VectorDotProduct(n, out) > 0) ++outward;
    }
    EXPECT_EQ(outward, static_cast<int>(m.mesh->faceArray.size()));
}

TEST(Mushroom, BuildsASmoothMeshWithAHardEdgeUnderTheRim) {
    const std::vector<std::uint8_t> bytes = MakeMushroom3DS();
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    TGLFreeForm mushroom;
    mushroom.LoadFromStream(kMushroomFileName, stream);
    ASSERT_EQ(mushroom.MeshObjects().Count(), 1);
    const TMeshObject& mesh = mushroom.MeshObjects()[0];
    LoadedMushroom records;
    const int fileVertices = records.mesh->NVertices();
    // Split only where surfaces meet (the rim, the stem's top and foot) and on the
    // flat base; far from one vertex per face corner.
    EXPECT_GT(mesh.Vertices().Count(), fileVertices);
    EXPECT_LT(mesh.Vertices().Count(), 2 * fileVertices);
    // The normals point out of the solid: up on the cap's top, down under the base.
    float highestUp = -1, lowestDown = 1;
    for (int i = 0; i < mesh.Vertices().Count(); ++i) {
        const TAffineVector& v = mesh.Vertices()[i];
        const TAffineVector& n = mesh.Normals()[i];
        EXPECT_NEAR(VectorLength(n), 1, 1e-5f);
        if (v.z == kMushroomTopZ) {
            EXPECT_GT(n.z, 0.99f);
        }
        if (v.z == kMushroomBaseZ && std::hypot(v.x, v.y) > 1) {
            highestUp = std::max(highestUp, n.z);  // foot ring: stem (sideways) and base (down)
            lowestDown = std::min(lowestDown, n.z);
        }
    }
    EXPECT_LT(highestUp, 0.5f);
    EXPECT_LT(lowestDown, -0.99f);
    // The rim's positions carry two normals: down under the cap, outwards on its side.
    int rimOut = 0, rimDown = 0;
    for (int i = 0; i < mesh.Vertices().Count(); ++i) {
        const TAffineVector& v = mesh.Vertices()[i];
        if (std::abs(std::hypot(v.x, v.y) - 18.0f) < 0.01f && v.z == -14.5f) {
            const TAffineVector& n = mesh.Normals()[i];
            if (VectorDotProduct(n, VectorNormalize(AffineVectorMake(v.x, v.y, 0))) > 0.7f) ++rimOut;
            if (n.z < -0.9f) ++rimDown;
        }
    }
    EXPECT_EQ(rimDown, kMushroomSegments);
    EXPECT_EQ(rimOut, kMushroomSegments);
    ASSERT_EQ(mesh.FaceGroups().Count(), 1);
    EXPECT_EQ(mesh.FaceGroups()[0].MaterialName(), "");  // no material library
}
