/*
 * Tests the MD2 encoder against two independent readers: the plain parser of the test header,
 * which shows the bytes as stored, and TFileMD2, which shows what the program will load. A small
 * tetrahedron serves as the valid model, and the rejection test spoils one property of it at a
 * time. The table of normals is tested separately for unit length, spacing and coverage, because
 * the encoder stores only an index into it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Md2TestFile.h"
#include "base/Exceptions.h"
#include "models/FileMD2.h"
#include "tools/assets/Md2Writer.h"

namespace {

// For two unit vectors this is the cosine of the angle between them, so a larger result means
// closer directions.
double Dot(const Md2Point& a, const Md2Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A regular tetrahedron (corners wound counter-clockwise from outside) in two
// frames: as it is, then moved and stretched.
Md2Model Tetrahedron() {
    // The first frame is centred on the origin, so each position is also the outward direction at
    // that vertex; the normal check depends on this. The second frame is x + 10, 2 * y, z + 30,
    // which takes (1, 1, 1) to (11, 2, 31) and gives each axis its own offset.
    Md2Model model;
    model.SkinWidth = 64;
    model.SkinHeight = 32;
    model.SkinNames = {"tetra.jpg"};
    model.TexCoords = {{0, 0}, {63, 0}, {0, 31}, {63, 31}};
    // Each entry holds three vertex indices and then three texture coordinate indices. They are
    // equal here, so vertex v uses texture coordinate v.
    model.Triangles = {{{0, 1, 2}, {0, 1, 2}}, {{0, 3, 1}, {0, 3, 1}}, {{0, 2, 3}, {0, 2, 3}}, {{1, 3, 2}, {1, 3, 2}}};
    model.Frames.push_back({"rest01", {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}});
    model.Frames.push_back({"moved02", {{11, 2, 31}, {11, -2, 29}, {9, 2, 29}, {9, -2, 31}}});
    return model;
}

}  // namespace

TEST(Md2Writer, HeaderOffsetsDescribeTheFileAndEveryValueReadsBack) {
    const Md2Model model = Tetrahedron();
    Md2TestFile file;
    ASSERT_TRUE(md2test::Parse(EncodeMd2(model), file));
    EXPECT_EQ(file.header.SkinWidth, 64);
    EXPECT_EQ(file.header.SkinHeight, 32);
    EXPECT_EQ(file.header.NumGLCommands, 0);
    EXPECT_EQ(file.skinNames, std::vector<std::string>{"tetra.jpg"});
    EXPECT_EQ(file.frameNames, (std::vector<std::string>{"rest01", "moved02"}));
    ASSERT_EQ(file.texCoords.size(), 4u);
    EXPECT_EQ(file.texCoords[3], (std::array<int, 2>{63, 31}));

    // The file winds each triangle the other way round.
    ASSERT_EQ(file.fileVertices.size(), 4u);
    // The model's triangle 1 is 0, 3, 1, stored back to front as 1, 3, 0. The texture coordinates
    // must turn with the vertices, or the skin would be attached to the wrong corners.
    EXPECT_EQ(file.fileVertices[1], (std::array<int, 3>{1, 3, 0}));
    EXPECT_EQ(file.fileTexCoords[1], (std::array<int, 3>{1, 3, 0}));

    for (size_t f = 0; f < model.Frames.size(); ++f) {
        for (size_t v = 0; v < 4; ++v) {
            // Positions are rounded to a byte per axis, so they cannot come back exactly. The
            // small extra allowance covers float arithmetic.
            const Md2Point& expected = model.Frames[f].Positions[v];
            for (int k = 0; k < 3; ++k) {
                // Within half a step of the frame's byte grid.
                EXPECT_NEAR(file.frames[f][v][k], expected[k], file.scales[f][k] * 0.5 + 1e-5)
                    << f << "," << v << "," << k;
            }
        }
    }
    // The project's reader turns the corners back into the model's own order.
    const std::vector<uint8_t> bytes = EncodeMd2(model);
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    TFileMD2 reader;
    reader.LoadFromStream(stream);
    ASSERT_EQ(reader.FrameCount(), 2);
    ASSERT_EQ(reader.Triangles().size(), 4u);
    for (size_t t = 0; t < 4; ++t) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(reader.Triangles()[t].Corners[c].VertexIndex, model.Triangles[t].Vertex[c]) << t << "," << c;
            const Md2TexCoord& tc = model.TexCoords[model.Triangles[t].TexCoord[c]];
            // The reader gives texture coordinates as fractions of the skin size: texel 63 of 64
            // becomes 0.984375, and 31 of 32 becomes 0.96875.
            EXPECT_FLOAT_EQ(reader.Triangles()[t].Corners[c].S, tc.S / 64.0f);
            EXPECT_FLOAT_EQ(reader.Triangles()[t].Corners[c].T, tc.T / 32.0f);
        }
    }
    EXPECT_NEAR(reader.Frame(1)[0].z, 31, file.scales[1][2]);

    // In the first frame each vertex's normal points away from the centre, along the vertex.
    for (size_t v = 0; v < 4; ++v) {
        const Md2Point& p = model.Frames[0].Positions[v];
        const Md2Point direction = Md2NormalDirections()[file.normalIndices[0][v]];
        // The position has length sqrt(3), so it is divided out to leave a cosine. 0.98 allows
        // about 11.5 degrees between the vertex direction and the chosen table entry.
        EXPECT_GT(Dot(direction, p) / std::sqrt(Dot(p, p)), 0.98) << "vertex " << v;
    }
}

TEST(Md2Writer, NormalTableSpreads162DirectionsEvenlyOverTheSphere) {
    const std::vector<Md2Point>& directions = Md2NormalDirections();
    ASSERT_EQ(directions.size(), 162u);
    // -1 is the smallest dot product two unit vectors can have, so the first pair replaces it.
    double closestPair = -1;
    for (size_t i = 0; i < directions.size(); ++i) {
        EXPECT_NEAR(Dot(directions[i], directions[i]), 1, 1e-12);
        // An entry must find itself, which would fail for the later of two equal directions.
        EXPECT_EQ(NearestMd2Normal(directions[i]), static_cast<int>(i));
        for (size_t j = i + 1; j < directions.size(); ++j)
            closestPair = std::max(closestPair, Dot(directions[i], directions[j]));
    }
    // A cosine below that of 8 degrees, about 0.990, means that even the closest pair lies more
    // than 8 degrees apart.
    EXPECT_LT(closestPair, std::cos(8 * 3.14159265358979 / 180));
    for (const Md2Point& axis : {Md2Point{1, 0, 0}, Md2Point{-1, 0, 0}, Md2Point{0, 1, 0}, Md2Point{0, -1, 0},
                                 Md2Point{0, 0, 1}, Md2Point{0, 0, -1}})
        EXPECT_NEAR(Dot(directions[NearestMd2Normal(axis)], axis), 1, 1e-12);

    // Every direction is within 12 degrees of a table entry (points spiralling over the sphere).
    const int samples = 600;
    for (int s = 0; s < samples; ++s) {
        // The height runs from 1 - 1/600 down to -1 + 1/600 in equal steps, so the samples stop
        // just short of the poles and the radius stays above zero. Turning by about 137.5 degrees
        // per step keeps neighbours from lining up.
        const double z = 1 - (2 * s + 1.0) / samples;
        const double r = std::sqrt(1 - z * z);
        const double angle = s * 2.399963229728653;
        const Md2Point d{r * std::cos(angle), r * std::sin(angle), z};
        EXPECT_GT(Dot(directions[NearestMd2Normal(d)], d), std::cos(12 * 3.14159265358979 / 180)) << s;
    }
    // The zero vector has the same dot product, 0, with every entry, so none is nearer; the first
    // index is the expected answer.
    EXPECT_EQ(NearestMd2Normal({0, 0, 0}), 0);
}

TEST(Md2Writer, RejectsModelsTheFormatCannotHold) {
    struct Case {
        const char* what;
        std::function<void(Md2Model&)> spoil;
        const char* message;
    };
    // Several values sit just past a limit: index 4 with 4 vertices, a name of 16 characters where
    // 15 fit beside the terminator, and 64 where 63 fit. Texel 40000 exceeds the 32767 of a signed
    // 16-bit field.
    const Case cases[] = {
        {"vertex index", [](Md2Model& m) { m.Triangles[2].Vertex[1] = 4; }, "triangle 2 names vertex 4 of 4"},
        {"negative vertex index", [](Md2Model& m) { m.Triangles[0].Vertex[0] = -1; }, "triangle 0 names vertex -1"},
        {"texture index", [](Md2Model& m) { m.Triangles[3].TexCoord[2] = 9; }, "names texture coordinate 9 of 4"},
        {"ragged frames", [](Md2Model& m) { m.Frames[1].Positions.pop_back(); },
         "frame 1 has 3 vertices, frame 0 has 4"},
        {"frame name", [](Md2Model& m) { m.Frames[0].Name = "a_name_of_16_chr"; }, "longer than 15 characters"},
        {"skin name", [](Md2Model& m) { m.SkinNames[0] = std::string(64, 's'); }, "longer than 63 characters"},
        {"skin size", [](Md2Model& m) { m.SkinHeight = 0; }, "invalid skin size 64 x 0"},
        {"texel range", [](Md2Model& m) { m.TexCoords[0].S = 40000; }, "out of range"},
        {"not a number", [](Md2Model& m) { m.Frames[1].Positions[2][1] = std::nan(""); }, "not a finite number"},
        {"too many vertices",
         [](Md2Model& m) {
             // Every frame grows alike, since otherwise the differing vertex counts would be a
             // second reason to refuse the model.
             for (Md2Frame& f : m.Frames) f.Positions.resize(kMd2MaxVertices + 1);
         },
         "2049 vertices (at most 2048)"},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so the error found is the one it introduced.
        Md2Model model = Tetrahedron();
        c.spoil(model);
        try {
            EncodeMd2(model);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("Cannot write the MD2 model"), std::string::npos) << e.what();
        }
    }
}
