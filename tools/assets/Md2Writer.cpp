/*
 * Serialises a model into a single little-endian byte buffer. EncodeMd2 calls Validate before
 * anything else, because the later offset arithmetic, narrowing casts and index lookups rely on
 * the counts and ranges checked there. Block offsets are worked out from the counts and written
 * first, so the blocks must then be appended in exactly that order and size; nothing patches the
 * header afterwards. Each frame is quantised against its own bounding box, and its vertex normals
 * become indices into a table of directions that is built on first use and then shared by later
 * calls.
 */
#include "tools/assets/Md2Writer.h"

#include "base/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Name fields have a fixed size that includes a terminating zero, which is why Validate demands
// strictly shorter names.
constexpr int kSkinNameSize = 64;
constexpr int kFrameNameSize = 16;
constexpr int kMd2Version = 8;
// 12 corners, 3 inner points on each of 30 edges and 3 inside each of 20 faces: 12 + 90 + 60 =
// 162.
constexpr int kNormalCount = 162;

double Dot(const Md2Point& a, const Md2Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The vector must not be zero, or the division yields NaN; the points passed in lie on icosahedron
// faces, away from the centre.
Md2Point Normalised(const Md2Point& v) {
    const double length = std::sqrt(Dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

// A normal's index is its position in this list, so reordering the loops would change the bytes
// written for the same model.
std::vector<Md2Point> MakeNormalDirections() {
    // The twelve corners of an icosahedron: the cyclic permutations of (0, ±1, ±golden ratio).
    const double phi = (1 + std::sqrt(5.0)) / 2;
    std::vector<Md2Point> corners;
    for (int axis = 0; axis < 3; ++axis) {
        for (double a : {-1.0, 1.0}) {
            for (double b : {-phi, phi}) {
                Md2Point p{};
                p[axis] = 0;
                // The remainder wraps the axes: for axis 1, a goes to z and b to x, giving (b, 0,
                // a).
                p[(axis + 1) % 3] = a;
                p[(axis + 2) % 3] = b;
                corners.push_back(p);
            }
        }
    }
    // Its twenty faces are the triples of corners that are pairwise one edge (length 2) apart.
    auto adjacent = [&](int i, int j) {
        const Md2Point d{corners[i][0] - corners[j][0], corners[i][1] - corners[j][1], corners[i][2] - corners[j][2]};
        // Compares squared lengths, so an edge gives 4. The next larger distance between corners
        // squares to about 10.5, so the tolerance only absorbs rounding.
        return std::abs(Dot(d, d) - 4) < 1e-9;
    };
    std::vector<Md2Point> directions;
    // Neighbouring faces produce the same corner and edge points, with rounding that may differ,
    // so duplicates are recognised by a dot product near 1. The 20 faces supply 15 points each,
    // and those 300 shrink to 162.
    auto addUnique = [&](const Md2Point& p) {
        const Md2Point unit = Normalised(p);
        for (const Md2Point& known : directions) {
            if (Dot(known, unit) > 1 - 1e-12) return;
        }
        directions.push_back(unit);
    };
    const int n = static_cast<int>(corners.size());
    for (int i = 0; i < n; ++i) {
        // Keeping i < j < k finds each face once instead of once per ordering of its corners.
        for (int j = i + 1; j < n; ++j) {
            if (!adjacent(i, j)) continue;
            for (int k = j + 1; k < n; ++k) {
                if (!adjacent(i, k) || !adjacent(j, k)) continue;
                // Split the face into 16 triangles: the points a*A + b*B + c*C with a + b + c = 4.
                for (int a = 0; a <= 4; ++a) {
                    for (int b = 0; a + b <= 4; ++b) {
                        // 4,0,0 is a corner, 2,2,0 the middle of an edge and 2,1,1 an inner point.
                        // The sum needs no division by 4 because addUnique normalises it.
                        const int c = 4 - a - b;
                        Md2Point p{};
                        for (int axis = 0; axis < 3; ++axis)
                            p[axis] = a * corners[i][axis] + b * corners[j][axis] + c * corners[k][axis];
                        addUnique(p);
                    }
                }
            }
        }
    }
    if (static_cast<int>(directions.size()) != kNormalCount)
        throw Exception("The MD2 normal table has " + std::to_string(directions.size()) + " directions instead of " +
                        std::to_string(kNormalCount));
    return directions;
}

class ByteWriter {
public:
    // Shifting emits the low byte first whatever the host's byte order: 68 becomes 44 00 00 00 in
    // hex.
    void Int32(int32_t value) {
        uint32_t u;
        std::memcpy(&u, &value, 4);
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
    }
    // Keeps only the low 16 bits, so callers must pass values already checked by Validate.
    void Int16(int value) {
        const auto u = static_cast<uint16_t>(static_cast<int16_t>(value));
        bytes_.push_back(static_cast<uint8_t>(u));
        bytes_.push_back(static_cast<uint8_t>(u >> 8));
    }
    void Float(float value) {
        int32_t i;
        std::memcpy(&i, &value, 4);
        Int32(i);
    }
    void Byte(int value) { bytes_.push_back(static_cast<uint8_t>(value)); }
    // Pads with zeros up to size and cuts longer text. Text that fills the field exactly, such as
    // the 4-byte file tag, gets no terminator.
    void Text(const std::string& text, int size) {
        for (int i = 0; i < size; ++i)
            bytes_.push_back(i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : 0);
    }
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The message argument is evaluated even when the condition holds, so building it must be valid in
// both cases.
void Check(bool condition, const std::string& message) {
    if (!condition) throw Exception("Cannot write the MD2 model: " + message);
}

// Compares as size_t, before any narrowing, so the casts of these counts to int in EncodeMd2 are
// exact.
void CheckCount(size_t count, int limit, const char* what) {
    Check(count <= static_cast<size_t>(limit),
          std::to_string(count) + " " + what + " (at most " + std::to_string(limit) + ")");
}

void Validate(const Md2Model& model) {
    Check(model.SkinWidth >= 1 && model.SkinHeight >= 1 && model.SkinWidth <= 32767 && model.SkinHeight <= 32767,
          "invalid skin size " + std::to_string(model.SkinWidth) + " x " + std::to_string(model.SkinHeight));
    CheckCount(model.SkinNames.size(), kMd2MaxSkins, "skin names");
    for (const std::string& name : model.SkinNames)
        Check(name.size() < kSkinNameSize, "skin name \"" + name + "\" is longer than 63 characters");
    CheckCount(model.TexCoords.size(), kMd2MaxTexCoords, "texture coordinates");
    for (const Md2TexCoord& tc : model.TexCoords)
        Check(tc.S >= -32768 && tc.S <= 32767 && tc.T >= -32768 && tc.T <= 32767,
              "texture coordinate (" + std::to_string(tc.S) + ", " + std::to_string(tc.T) + ") out of range");
    CheckCount(model.Triangles.size(), kMd2MaxTriangles, "triangles");
    CheckCount(model.Frames.size(), kMd2MaxFrames, "frames");
    // The first frame sets the vertex count for the whole model. Without frames it is 0, so any
    // triangle is then rejected by the index check below.
    const size_t vertexCount = model.Frames.empty() ? 0 : model.Frames.front().Positions.size();
    CheckCount(vertexCount, kMd2MaxVertices, "vertices");
    for (size_t f = 0; f < model.Frames.size(); ++f) {
        const Md2Frame& frame = model.Frames[f];
        Check(frame.Name.size() < kFrameNameSize, "frame name \"" + frame.Name + "\" is longer than 15 characters");
        Check(frame.Positions.size() == vertexCount, "frame " + std::to_string(f) + " has " +
                                                         std::to_string(frame.Positions.size()) +
                                                         " vertices, frame 0 has " + std::to_string(vertexCount));
        // Converting NaN or infinity to an integer grid value would be undefined.
        for (const Md2Point& p : frame.Positions)
            Check(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]),
                  "frame " + std::to_string(f) + " has a position that is not a finite number");
    }
    for (size_t t = 0; t < model.Triangles.size(); ++t) {
        for (int corner = 0; corner < 3; ++corner) {
            const int v = model.Triangles[t].Vertex[corner];
            const int tc = model.Triangles[t].TexCoord[corner];
            Check(v >= 0 && static_cast<size_t>(v) < vertexCount, "triangle " + std::to_string(t) + " names vertex " +
                                                                      std::to_string(v) + " of " +
                                                                      std::to_string(vertexCount));
            Check(tc >= 0 && static_cast<size_t>(tc) < model.TexCoords.size(),
                  "triangle " + std::to_string(t) + " names texture coordinate " + std::to_string(tc) + " of " +
                      std::to_string(model.TexCoords.size()));
        }
    }
}

// Smooth vertex normals of one frame: the sum of the (area-weighted) normals
// of the triangles around each vertex.
std::vector<Md2Point> VertexNormals(const Md2Model& model, const Md2Frame& frame) {
    std::vector<Md2Point> normals(frame.Positions.size(), Md2Point{0, 0, 0});
    for (const Md2Triangle& triangle : model.Triangles) {
        const Md2Point& a = frame.Positions[triangle.Vertex[0]];
        const Md2Point& b = frame.Positions[triangle.Vertex[1]];
        const Md2Point& c = frame.Positions[triangle.Vertex[2]];
        const Md2Point u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const Md2Point v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product is twice as long as the triangle's area, which provides the weighting.
        // For corners (0,0,0), (1,0,0), (0,1,0) it is (0,0,1), outward for counter-clockwise
        // winding.
        const Md2Point n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (int corner : triangle.Vertex) {
            for (int axis = 0; axis < 3; ++axis) normals[corner][axis] += n[axis];
        }
    }
    // Left unnormalised, since NearestMd2Normal depends only on direction. A vertex used by no
    // triangle keeps a zero vector and gets index 0.
    return normals;
}

}  // namespace

const std::vector<Md2Point>& Md2NormalDirections() {
    static const std::vector<Md2Point> directions = MakeNormalDirections();
    return directions;
}

int NearestMd2Normal(const Md2Point& normal) {
    const std::vector<Md2Point>& directions = Md2NormalDirections();
    int best = 0;
    double bestDot = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < static_cast<int>(directions.size()); ++i) {
        const double d = Dot(directions[i], normal);
        // The directions are unit vectors, so the largest dot product means the smallest angle for
        // any length of normal. The strict comparison gives ties to the lowest index.
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    return Dot(normal, normal) > 0 ? best : 0;
}

std::vector<uint8_t> EncodeMd2(const Md2Model& model) {
    Validate(model);
    const int skinCount = static_cast<int>(model.SkinNames.size());
    const int texCoordCount = static_cast<int>(model.TexCoords.size());
    const int triangleCount = static_cast<int>(model.Triangles.size());
    const int frameCount = static_cast<int>(model.Frames.size());
    const int vertexCount = model.Frames.empty() ? 0 : static_cast<int>(model.Frames.front().Positions.size());
    // The frame header is 24 bytes of scale and translation plus the 16-byte name; each vertex
    // adds three position bytes and a normal index. 100 vertices give 440 bytes.
    const int frameSize = kMd2FrameHeaderSize + 4 * vertexCount;

    // With 1 skin, 10 texture coordinates and 12 triangles, the blocks start at 68, 132, 172 and
    // 316.
    const int skinsOffset = kMd2HeaderSize;
    const int texCoordsOffset = skinsOffset + kSkinNameSize * skinCount;
    const int trianglesOffset = texCoordsOffset + 4 * texCoordCount;
    const int framesOffset = trianglesOffset + 12 * triangleCount;
    const int glCommandsOffset = framesOffset + frameSize * frameCount;
    const int endOffset = glCommandsOffset;

    ByteWriter out;
    out.Text("IDP2", 4);
    // Sixteen integers after the 4-byte tag make up the 68 header bytes, so their number and order
    // are fixed. The literal 0 is the GL command count.
    for (int value : {kMd2Version, model.SkinWidth, model.SkinHeight, frameSize, skinCount, vertexCount, texCoordCount,
                      triangleCount, 0, frameCount, skinsOffset, texCoordsOffset, trianglesOffset, framesOffset,
                      glCommandsOffset, endOffset})
        out.Int32(value);

    for (const std::string& name : model.SkinNames) out.Text(name, kSkinNameSize);
    for (const Md2TexCoord& tc : model.TexCoords) {
        out.Int16(tc.S);
        out.Int16(tc.T);
    }
    for (const Md2Triangle& triangle : model.Triangles) {
        // Counter-clockwise from outside becomes the file's clockwise order;
        // a reader that reverses the corners gets the model's own order back.
        for (int corner : {2, 1, 0}) out.Int16(triangle.Vertex[corner]);
        // Reversed just like the vertices, so each corner keeps its own texture coordinate.
        for (int corner : {2, 1, 0}) out.Int16(triangle.TexCoord[corner]);
    }
    for (const Md2Frame& frame : model.Frames) {
        Md2Point low{0, 0, 0}, high{0, 0, 0};
        // Starting from a real position keeps the origin out of the box; otherwise a frame far
        // from it would waste grid steps.
        if (!frame.Positions.empty()) low = high = frame.Positions.front();
        for (const Md2Point& p : frame.Positions) {
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], p[axis]);
                high[axis] = std::max(high[axis], p[axis]);
            }
        }
        float scale[3], translate[3];
        for (int axis = 0; axis < 3; ++axis) {
            translate[axis] = static_cast<float>(low[axis]);
            const double extent = high[axis] - low[axis];
            // A flat extent still needs a non-zero scale; its bytes are all 0.
            scale[axis] = extent > 0 ? static_cast<float>(extent / 255) : 1.0f;
        }
        for (float s : scale) out.Float(s);
        for (float t : translate) out.Float(t);
        out.Text(frame.Name, kFrameNameSize);
        const std::vector<Md2Point> normals = VertexNormals(model, frame);
        for (size_t v = 0; v < frame.Positions.size(); ++v) {
            for (int axis = 0; axis < 3; ++axis) {
                // Uses the rounded floats that go into the file, so the error matches what a
                // reader decodes. With low -24 and high 27 the scale is 0.2, and 0 becomes 120,
                // which decodes as 120 * 0.2 - 24 = 0.
                const double grid = (frame.Positions[v][axis] - translate[axis]) / scale[axis];
                // Rounding the translation to float can push a value off the grid when the extent
                // is tiny beside the coordinates; without the clamp the byte would wrap around.
                out.Byte(std::clamp(static_cast<int>(std::nearbyint(grid)), 0, 255));
            }
            out.Byte(NearestMd2Normal(normals[v]));
        }
    }
    return std::move(out.Bytes());
}
