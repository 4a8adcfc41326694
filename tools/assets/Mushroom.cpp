#include "tools/assets/Mushroom.h"

#include <cmath>
#include <vector>

#include "base/VectorGeometry.h"
#include "tools/assets/Writer3DS.h"

namespace {

struct Profile {
    float radius, z;
};

struct Face {
    std::uint16_t a, b, c;
    std::uint32_t group;
};

class MushroomBuilder {
public:
    std::vector<TAffineVector> vertices;
    std::vector<Face> faces;

    // A ring of kMushroomSegments vertices; returns the index of its first.
    int Ring(const Profile& p) {
        const int first = static_cast<int>(vertices.size());
        for (int k = 0; k < kMushroomSegments; ++k) {
            const double angle = 2 * 3.14159265358979323846 * k / kMushroomSegments;
            vertices.push_back(
                {static_cast<float>(p.radius * std::cos(angle)), static_cast<float>(p.radius * std::sin(angle)), p.z});
        }
        return first;
    }

    int Point(const TAffineVector& v) {
        vertices.push_back(v);
        return static_cast<int>(vertices.size()) - 1;
    }

    // A triangle wound counter-clockwise seen from the side outward points to.
    void Triangle(int a, int b, int c, const TAffineVector& outward, std::uint32_t group) {
        const TAffineVector n = VectorCrossProduct(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        if (VectorDotProduct(n, outward) < 0) std::swap(b, c);
        faces.push_back(
            {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c), group});
    }

    // The band between two rings; outward is worked out per quad from its centre.
    template <typename Outward>
    void Band(int lower, int upper, std::uint32_t group, Outward outward) {
        for (int k = 0; k < kMushroomSegments; ++k) {
            const int k1 = (k + 1) % kMushroomSegments;
            const TAffineVector centre =
                (vertices[lower + k] + vertices[lower + k1] + vertices[upper + k] + vertices[upper + k1]) * 0.25f;
            const TAffineVector out = outward(centre);
            Triangle(lower + k, lower + k1, upper + k1, out, group);
            Triangle(lower + k, upper + k1, upper + k, out, group);
        }
    }

    // A fan from one point to a ring.
    void Fan(int centre, int ring, const TAffineVector& outward, std::uint32_t group) {
        for (int k = 0; k < kMushroomSegments; ++k)
            Triangle(centre, ring + k, ring + (k + 1) % kMushroomSegments, outward, group);
    }
};

void WriteColor(Writer3DS& w, std::uint16_t tag, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    w.Begin(tag);
    w.Begin(0x0011);
    w.U8(r);
    w.U8(g);
    w.U8(b);
    w.End();
    w.End();
}

void WritePercent(Writer3DS& w, std::uint16_t tag, std::int16_t percent) {
    w.Begin(tag);
    w.Begin(0x0030);
    w.U16(static_cast<std::uint16_t>(percent));
    w.End();
    w.End();
}

}  // namespace

std::vector<std::uint8_t> MakeMushroom3DS() {
    MushroomBuilder m;
    const TAffineVector down{0, 0, -1};
    const auto radial = [](const TAffineVector& c) { return TAffineVector{c.x, c.y, 0}; };
    const TAffineVector capCentre{0, 0, -14};
    const auto fromCap = [&capCentre](const TAffineVector& c) { return c - capCentre; };

    // The stem, slightly wider at its foot, from the ground up to under the cap.
    const Profile stem[] = {{4.6f, kMushroomBaseZ}, {4.0f, -36}, {3.6f, -29}, {3.3f, -21}, {3.2f, -12.5f}};
    int rings[5];
    for (int i = 0; i < 5; ++i) rings[i] = m.Ring(stem[i]);
    for (int i = 0; i + 1 < 5; ++i) m.Band(rings[i], rings[i + 1], kStemGroup, radial);
    m.Fan(m.Point({0, 0, kMushroomBaseZ}), rings[0], down, 0);

    // The cap's underside, from the stem out to the rim, which hangs a little lower.
    const int underMid = m.Ring({10.5f, -13.2f});
    const int rim = m.Ring({18.0f, -14.5f});
    m.Band(rings[4], underMid, kCapUnderGroup, [&down](const TAffineVector&) { return down; });
    m.Band(underMid, rim, kCapUnderGroup, [&down](const TAffineVector&) { return down; });

    // The dome: out over the rim, then up to the top.
    const Profile dome[] = {{19.2f, -10.5f}, {18.6f, -5.0f}, {16.2f, 0.5f}, {12.0f, 5.2f}, {6.4f, 8.6f}};
    int previous = rim;
    for (const Profile& p : dome) {
        const int ring = m.Ring(p);
        m.Band(previous, ring, kCapTopGroup, fromCap);
        previous = ring;
    }
    m.Fan(m.Point({0, 0, kMushroomTopZ}), previous, {0, 0, 1}, kCapTopGroup);

    Writer3DS w;
    w.Begin(0x4D4D);
    w.Begin(0x0002);  // file version
    w.U32(3);
    w.End();
    w.Begin(0x3D3D);
    w.Begin(0x3D3E);  // mesh version
    w.U32(3);
    w.End();

    w.Begin(0xAFFF);
    w.Begin(0xA000);
    w.Str(kMushroomMaterialName);
    w.End();
    WriteColor(w, 0xA010, 84, 50, 30);
    WriteColor(w, 0xA020, 227, 120, 51);
    WriteColor(w, 0xA030, 60, 60, 60);
    WritePercent(w, 0xA040, 20);
    WritePercent(w, 0xA041, 10);
    w.End();

    w.Begin(0x0100);  // master scale
    w.F32(1);
    w.End();

    w.Begin(0x4000);
    w.Str(kMushroomMeshName);
    w.Begin(0x4100);
    w.Begin(0x4110);
    w.U16(static_cast<std::uint16_t>(m.vertices.size()));
    for (const TAffineVector& v : m.vertices) {
        w.F32(v.x);
        w.F32(v.y);
        w.F32(v.z);
    }
    w.End();
    w.Begin(0x4140);  // a side projection: u across, v up
    w.U16(static_cast<std::uint16_t>(m.vertices.size()));
    for (const TAffineVector& v : m.vertices) {
        w.F32(0.5f + v.x / 40.0f);
        w.F32((v.z - kMushroomBaseZ) / (kMushroomTopZ - kMushroomBaseZ));
    }
    w.End();
    w.Begin(0x4160);  // local axes: identity at the origin
    const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float a : axes) w.F32(a);
    w.End();
    w.Begin(0x4120);
    w.U16(static_cast<std::uint16_t>(m.faces.size()));
    for (const Face& f : m.faces) {
        w.U16(f.a);
        w.U16(f.b);
        w.U16(f.c);
        w.U16(7);  // all three edges visible
    }
    w.Begin(0x4130);
    w.Str(kMushroomMaterialName);
    w.U16(static_cast<std::uint16_t>(m.faces.size()));
    for (std::size_t i = 0; i < m.faces.size(); ++i) w.U16(static_cast<std::uint16_t>(i));
    w.End();
    w.Begin(0x4150);
    for (const Face& f : m.faces) w.U32(f.group);
    w.End();
    w.End();  // faces
    w.End();  // triangle mesh
    w.End();  // named object
    w.End();  // mesh data
    w.End();  // file
    return w.Bytes();
}

DataFile MushroomFile() { return {kMushroomFileName, &MakeMushroom3DS}; }
