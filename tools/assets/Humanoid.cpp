#include "tools/assets/Humanoid.h"

#include "base/Exceptions.h"
#include "tools/assets/Trigonometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

// Contents: small vector maths; the body parts and their meshes; the
// skeleton and its poses; the animations; the two models.

namespace {

// ---- Vector maths in double precision ------------------------------------

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

struct Mat3 {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

Mat3 operator*(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
    return r;
}

Vec3 operator*(const Mat3& a, Vec3 v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z, a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

// Rotations by an angle in degrees about the x, y and z axes (right-handed).
Mat3 RotX(double degrees) {
    const double c = trig::CosDeg(degrees), s = trig::SinDeg(degrees);
    Mat3 r;
    r.m[1][1] = c;
    r.m[1][2] = -s;
    r.m[2][1] = s;
    r.m[2][2] = c;
    return r;
}
Mat3 RotY(double degrees) {
    const double c = trig::CosDeg(degrees), s = trig::SinDeg(degrees);
    Mat3 r;
    r.m[0][0] = c;
    r.m[0][2] = s;
    r.m[2][0] = -s;
    r.m[2][2] = c;
    return r;
}
Mat3 RotZ(double degrees) {
    const double c = trig::CosDeg(degrees), s = trig::SinDeg(degrees);
    Mat3 r;
    r.m[0][0] = c;
    r.m[0][1] = -s;
    r.m[1][0] = s;
    r.m[1][1] = c;
    return r;
}

// A rigid placement: rotate, then translate.
struct Placement {
    Mat3 Rotation;
    Vec3 Offset;

    Vec3 Apply(Vec3 p) const { return Rotation * p + Offset; }
    Placement Then(const Placement& local) const { return {Rotation * local.Rotation, Apply(local.Offset)}; }
};

// ---- Skeleton --------------------------------------------------------------

enum Bone {
    kPelvis,
    kSpine,
    kNeck,
    kLeftUpperArm,
    kLeftForearm,
    kLeftHand,
    kRightUpperArm,
    kRightForearm,
    kRightHand,
    kLeftThigh,
    kLeftShin,
    kLeftFoot,
    kRightThigh,
    kRightShin,
    kRightFoot,
    kBoneCount
};

// The joint angles and body placement of one pose, in degrees and model units.
// clang-format off
enum Dof {
    kRootX, kRootY,
    kLift,                        // height of the lowest point above the ground
    kYaw, kPitch, kRoll,          // the whole body about its hips; pitch > 0 leans forward, roll > 0 to its right
    kSpineBend, kSpineSide, kSpineTwist,
    kNeckNod, kNeckSide, kNeckTurn,
    kLeftArmSwing, kLeftArmSpread, kLeftArmTwist, kLeftElbow, kLeftWrist,
    kRightArmSwing, kRightArmSpread, kRightArmTwist, kRightElbow, kRightWrist,
    kLeftHipSwing, kLeftHipSpread, kLeftKnee, kLeftAnkle,
    kRightHipSwing, kRightHipSpread, kRightKnee, kRightAnkle,
    kDofCount
};
// clang-format on

using Pose = std::array<double, kDofCount>;

// Where each joint sits in its parent's frame when every angle is 0: standing
// upright with the arms hanging, hips at z = 0.
constexpr double kShoulderHeight = 14;  // above the spine joint
constexpr double kShoulderWidth = 7.6;
constexpr double kHipWidth = 3.4;
constexpr double kUpperArmLength = 10;
constexpr double kForearmLength = 9;
constexpr double kThighLength = 11;
constexpr double kShinLength = 10.5;

struct Arm {
    Dof Swing, Spread, Twist, Elbow, Wrist;
    Bone Upper, Fore, Hand;
    double Side;  // +1 for the left (+y), -1 for the right
};
struct Leg {
    Dof Swing, Spread, Knee, Ankle;
    Bone Thigh, Shin, Foot;
    double Side;
};
constexpr Arm kArms[2] = {
    {kLeftArmSwing, kLeftArmSpread, kLeftArmTwist, kLeftElbow, kLeftWrist, kLeftUpperArm, kLeftForearm, kLeftHand, 1},
    {kRightArmSwing, kRightArmSpread, kRightArmTwist, kRightElbow, kRightWrist, kRightUpperArm, kRightForearm,
     kRightHand, -1}};
constexpr Leg kLegs[2] = {
    {kLeftHipSwing, kLeftHipSpread, kLeftKnee, kLeftAnkle, kLeftThigh, kLeftShin, kLeftFoot, 1},
    {kRightHipSwing, kRightHipSpread, kRightKnee, kRightAnkle, kRightThigh, kRightShin, kRightFoot, -1}};

using BonePlacements = std::array<Placement, kBoneCount>;

// Forward kinematics: every bone's placement for the pose, with the hips at
// (RootX, RootY, rootHeight).
BonePlacements PlaceBones(const Pose& p, double rootHeight) {
    BonePlacements b;
    b[kPelvis] = {RotZ(p[kYaw]) * RotY(p[kPitch]) * RotX(-p[kRoll]), {p[kRootX], p[kRootY], rootHeight}};
    b[kSpine] = b[kPelvis].Then({RotZ(p[kSpineTwist]) * RotY(p[kSpineBend]) * RotX(-p[kSpineSide]), {0, 0, 2}});
    b[kNeck] = b[kSpine].Then({RotZ(p[kNeckTurn]) * RotY(p[kNeckNod]) * RotX(-p[kNeckSide]), {0, 0, 16}});
    for (const Arm& arm : kArms) {
        // Spread lifts the arm sideways, swing then turns it forwards, twist
        // turns it about its own length; the elbow and wrist bend forwards.
        b[arm.Upper] =
            b[kSpine].Then({RotY(-p[arm.Swing]) * RotX(arm.Side * p[arm.Spread]) * RotZ(arm.Side * p[arm.Twist]),
                            {0, arm.Side * kShoulderWidth, kShoulderHeight}});
        b[arm.Fore] = b[arm.Upper].Then({RotY(-p[arm.Elbow]), {0, 0, -kUpperArmLength}});
        b[arm.Hand] = b[arm.Fore].Then({RotY(-p[arm.Wrist]), {0, 0, -kForearmLength}});
    }
    for (const Leg& leg : kLegs) {
        b[leg.Thigh] =
            b[kPelvis].Then({RotY(-p[leg.Swing]) * RotX(leg.Side * p[leg.Spread]), {0, leg.Side * kHipWidth, 0}});
        // The knee bends backwards; the foot stays level with the hips unless the ankle turns it.
        b[leg.Shin] = b[leg.Thigh].Then({RotY(p[leg.Knee]), {0, 0, -kThighLength}});
        b[leg.Foot] = b[leg.Shin].Then({RotY(p[leg.Swing] - p[leg.Knee] + p[leg.Ankle]), {0, 0, -kShinLength}});
    }
    return b;
}

// ---- Body parts --------------------------------------------------------------

// One rigid part: a mesh in its bone's frame.
struct Part {
    Bone Joint;
    std::vector<Vec3> Positions;
    std::vector<Md2TexCoord> TexCoords;
    std::vector<Md2Triangle> Triangles;  // indices local to the part
};

// One cross-section of a lofted part: an ellipse (or, with 4 segments and a
// 45 degree start, a rectangle) around (CenterX, CenterY) at height Z.
// Radii of 0 make a single point that closes the part.
struct Ring {
    double Z, RadiusX, RadiusY, CenterX = 0, CenterY = 0;
};

Md2TexCoord Texel(const SkinRegion& region, double u, double v) {
    return {static_cast<int>(std::nearbyint(region.S(u))), static_cast<int>(std::nearbyint(region.T(v)))};
}

// A part swept through the rings, with flat caps where the first or last
// ring is not a point. Around each ring u runs from the back (-x) through
// the left side to the front (u = 0.5) and on round to the back; v runs
// linearly with z from the first ring (0) to the last (1).
Part Loft(Bone bone, const std::vector<Ring>& rings, int segments, const SkinRegion& region,
          double startDegrees = 180) {
    Part part{bone, {}, {}, {}};
    const double z0 = rings.front().Z, z1 = rings.back().Z;
    auto vOf = [&](double z) { return (z - z0) / (z1 - z0); };
    struct RingIndices {
        int FirstVertex, FirstTexCoord;
        bool Point;
    };
    std::vector<RingIndices> indices;
    for (const Ring& ring : rings) {
        const bool point = ring.RadiusX == 0 && ring.RadiusY == 0;
        indices.push_back({static_cast<int>(part.Positions.size()), static_cast<int>(part.TexCoords.size()), point});
        const double v = vOf(ring.Z);
        if (point) {
            part.Positions.push_back({ring.CenterX, ring.CenterY, ring.Z});
            // One texture coordinate per segment, in the middle of its column.
            for (int j = 0; j < segments; ++j) part.TexCoords.push_back(Texel(region, (j + 0.5) / segments, v));
            continue;
        }
        for (int j = 0; j < segments; ++j) {
            // From the back through the left side (u = 0.25) to the front (u = 0.5) and the right (u = 0.75).
            const double angle = startDegrees - 360.0 * j / segments;
            part.Positions.push_back({ring.CenterX + ring.RadiusX * trig::CosDeg(angle),
                                      ring.CenterY + ring.RadiusY * trig::SinDeg(angle), ring.Z});
        }
        // The seam gets two columns of texture coordinates, u = 0 and u = 1.
        for (int j = 0; j <= segments; ++j)
            part.TexCoords.push_back(Texel(region, static_cast<double>(j) / segments, v));
    }
    auto vertexAt = [&](size_t r, int j) {
        return indices[r].Point ? indices[r].FirstVertex : indices[r].FirstVertex + j % segments;
    };
    auto addTriangle = [&](int a, int ta, int b, int tb, int c, int tc) {
        if (a == b || b == c || a == c) return;  // the side of a band that meets a point
        part.Triangles.push_back({{a, b, c}, {ta, tb, tc}});
    };
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        for (int j = 0; j < segments; ++j) {
            // A point ring offers segment j its own texture coordinate.
            auto tex = [&](size_t ring, int column) {
                return indices[ring].FirstTexCoord + (indices[ring].Point ? j : column);
            };
            addTriangle(vertexAt(r, j), tex(r, j), vertexAt(r, j + 1), tex(r, j + 1), vertexAt(r + 1, j + 1),
                        tex(r + 1, j + 1));
            addTriangle(vertexAt(r, j), tex(r, j), vertexAt(r + 1, j + 1), tex(r + 1, j + 1), vertexAt(r + 1, j),
                        tex(r + 1, j));
        }
    }
    // Flat caps on open ends: a centre vertex and a fan.
    for (size_t r : {size_t{0}, rings.size() - 1}) {
        if (indices[r].Point) continue;
        const Ring& ring = rings[r];
        const int centre = static_cast<int>(part.Positions.size());
        part.Positions.push_back({ring.CenterX, ring.CenterY, ring.Z});
        const int centreTex = static_cast<int>(part.TexCoords.size());
        part.TexCoords.push_back(Texel(region, 0.5, vOf(ring.Z)));
        const int first = indices[r].FirstTexCoord;
        for (int j = 0; j < segments; ++j)
            addTriangle(centre, centreTex, vertexAt(r, j + 1), first + j + 1, vertexAt(r, j), first + j);
    }
    // The triangles above are wound one way for rings that rise and the other
    // way for rings that fall: orient them all outwards by the signed volume.
    double volume = 0;
    for (const Md2Triangle& t : part.Triangles) {
        const Vec3 a = part.Positions[t.Vertex[0]], b = part.Positions[t.Vertex[1]], c = part.Positions[t.Vertex[2]];
        volume += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    }
    if (volume < 0) {
        for (Md2Triangle& t : part.Triangles) {
            std::swap(t.Vertex[1], t.Vertex[2]);
            std::swap(t.TexCoord[1], t.TexCoord[2]);
        }
    }
    return part;
}

std::vector<Part> MakeBodyParts() {
    std::vector<Part> parts;
    parts.push_back(Loft(kPelvis, {{-3.5, 3.4, 5.4}, {0.5, 3.8, 6.0}, {2.8, 3.5, 5.6}}, 8, skin::kPelvis));
    parts.push_back(Loft(kSpine, {{0, 3.3, 5.5}, {5.5, 3.5, 5.8}, {11.5, 4.2, 7.3}, {14.8, 3.8, 7.0}, {16.6, 2.2, 3.2}},
                         8, skin::kChest));
    parts.push_back(Loft(kNeck,
                         {{-0.5, 1.9, 1.9},
                          {2.8, 1.9, 1.9},
                          {3.6, 4.0, 3.5, 0.5},
                          {6.5, 4.8, 4.2, 0.3},
                          {9.5, 4.9, 4.4, 0.1},
                          {12.0, 4.2, 3.9},
                          {13.5, 2.5, 2.3},
                          {14.0, 0, 0}},
                         8, skin::kHead));
    for (const Arm& arm : kArms) {
        parts.push_back(Loft(arm.Upper, {{1.2, 2.0, 2.0}, {-5, 1.75, 1.75}, {-10.5, 1.4, 1.4}}, 6, skin::kUpperArm));
        parts.push_back(Loft(arm.Fore, {{0.6, 1.45, 1.45}, {-4, 1.35, 1.3}, {-9, 1.05, 1.0}}, 6, skin::kForearm));
        parts.push_back(Loft(arm.Hand, {{0.3, 1.3, 0.75}, {-2, 1.45, 0.8}, {-3.8, 1.1, 0.6}}, 6, skin::kHand));
    }
    for (const Leg& leg : kLegs) {
        parts.push_back(Loft(leg.Thigh, {{1.0, 2.7, 2.7}, {-5.5, 2.35, 2.35}, {-11.3, 1.8, 1.8}}, 6, skin::kThigh));
        parts.push_back(Loft(leg.Shin, {{0.3, 1.85, 1.85}, {-4.5, 1.85, 1.75}, {-10.6, 1.3, 1.3}}, 6, skin::kShin));
        // A rectangular boot reaching forwards from the ankle.
        parts.push_back(Loft(leg.Foot, {{0.6, 2.2, 2.0, 0.3}, {-2.5, 5.0, 2.2, 1.6}}, 4, skin::kFoot, 135));
    }
    return parts;
}

// The gun in the right hand's frame: the hand runs down its -z axis with the
// back of the hand at +x; the barrel lies along the fingers (-z), above the fist.
std::vector<Part> MakeGunParts() {
    std::vector<Part> parts;
    parts.push_back(Loft(kRightHand, {{0.6, 1.1, 0.75, 2.4}, {-7.2, 1.1, 0.75, 2.4}}, 4, weapon_skin::kBody, 135));
    parts.push_back(Loft(kRightHand, {{-1.2, 1.9, 0.55, 0.2}, {-3.0, 1.9, 0.55, 0.2}}, 4, weapon_skin::kGrip, 135));
    parts.push_back(Loft(kRightHand, {{-7.0, 0.45, 0.45, 2.7}, {-11.0, 0.45, 0.45, 2.7}}, 6, weapon_skin::kBarrel));
    return parts;
}

// ---- Poses and animations ------------------------------------------------

Pose Blend(const Pose& a, const Pose& b, double w) {
    Pose r;
    for (int i = 0; i < kDofCount; ++i) r[i] = a[i] + (b[i] - a[i]) * w;
    return r;
}

double Ease(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

Pose With(Pose p, std::initializer_list<std::pair<Dof, double>> changes) {
    for (const auto& [dof, value] : changes) p[dof] = value;
    return p;
}

Pose Add(Pose p, std::initializer_list<std::pair<Dof, double>> changes) {
    for (const auto& [dof, value] : changes) p[dof] += value;
    return p;
}

// clang-format off
// Standing at ease, the gun held forwards in the right hand.
Pose Ready() {
    Pose p{};
    return With(p, {{kSpineBend, 4}, {kNeckNod, -3},
                    {kLeftArmSwing, 6}, {kLeftArmSpread, 9}, {kLeftElbow, 18},
                    {kRightArmSwing, 22}, {kRightArmSpread, 7}, {kRightElbow, 68},
                    {kLeftHipSwing, 2}, {kRightHipSwing, 2}, {kLeftHipSpread, 4}, {kRightHipSpread, 4},
                    {kLeftKnee, 5}, {kRightKnee, 5}});
}

// The gun raised at arm's length.
Pose Aim(const Pose& from) {
    return With(from, {{kRightArmSwing, 84}, {kRightArmSpread, 2}, {kRightElbow, 6}, {kRightWrist, 0},
                       {kSpineTwist, -10}, {kNeckTurn, 8},
                       {kLeftArmSwing, 30}, {kLeftArmSpread, 14}, {kLeftElbow, 70}});
}

Pose Recoil(const Pose& aim) {
    return Add(aim, {{kRightArmSwing, 8}, {kRightElbow, 16}, {kSpineBend, -3}, {kNeckNod, -4}});
}

Pose Crouch() {
    return With(Ready(), {{kLeftHipSwing, 72}, {kRightHipSwing, 66}, {kLeftKnee, 118}, {kRightKnee, 112},
                          {kLeftHipSpread, 10}, {kRightHipSpread, 10}, {kSpineBend, 28}, {kNeckNod, -22},
                          {kRightArmSwing, 40}, {kRightElbow, 60}, {kLeftArmSwing, 25}, {kLeftElbow, 40}});
}

// Keyed motion: poses at given (fractional) frames, eased in between.
struct Key {
    double Frame;
    Pose Target;
};

Pose Sample(const std::vector<Key>& keys, double frame) {
    if (frame <= keys.front().Frame) return keys.front().Target;
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        if (frame <= keys[k + 1].Frame)
            return Blend(keys[k].Target, keys[k + 1].Target,
                         Ease((frame - keys[k].Frame) / (keys[k + 1].Frame - keys[k].Frame)));
    }
    return keys.back().Target;
}

// A pose reached from `rest` by the weights of each frame (0 = rest, 1 = pose).
Pose Weighted(const Pose& rest, const Pose& pose, const std::vector<double>& weights, int frame) {
    return Blend(rest, pose, weights[frame]);
}

using Motion = std::function<Pose(int frame, int count)>;

double Phase(int frame, int count) { return 2 * trig::kPi * frame / count; }

// Idle: breathing and a slow sway that repeats every 40 frames.
Pose Stand(int i, int n) {
    const double p = Phase(i, n);
    const double s = trig::Sin(p), c = trig::Cos(p);
    return Add(Ready(), {{kSpineBend, 1.5 * s}, {kSpineSide, 1.2 * c}, {kRootY, 0.5 * c}, {kNeckTurn, 7 * s},
                         {kNeckNod, 2 * trig::Sin(2 * p)}, {kLeftElbow, 6 * s}, {kRightElbow, 3 * c},
                         {kLeftArmSpread, 2 * c}, {kLeftKnee, 2 * c}, {kRightKnee, -2 * c}});
}

// Running: one stride of each leg per cycle, arms swinging against the legs.
Pose Run(int i, int n) {
    const double p = Phase(i, n);
    const double s = trig::Sin(p), c = trig::Cos(p);
    return With(Ready(), {{kSpineBend, 14}, {kSpineTwist, 10 * s}, {kNeckNod, -10}, {kNeckTurn, -6 * s},
                          {kLeftHipSwing, 8 + 42 * s}, {kRightHipSwing, 8 - 42 * s},
                          {kLeftKnee, 45 - 35 * s + 15 * c}, {kRightKnee, 45 + 35 * s - 15 * c},
                          {kLeftAnkle, 10 * c}, {kRightAnkle, -10 * c},
                          {kLeftArmSwing, 5 - 38 * s}, {kLeftArmSpread, 8}, {kLeftElbow, 85},
                          {kRightArmSwing, 28 + 12 * s}, {kRightElbow, 72},
                          {kLift, 1.6 * (1 - trig::Cos(2 * p)) / 2}});
}

Pose Attack(int i, int) {
    const Pose aim = Aim(Ready()), kick = Recoil(aim);
    const Pose frames[] = {Blend(Ready(), aim, 0.6), kick, Blend(kick, aim, 0.5), aim,
                           kick, Blend(kick, aim, 0.5), aim, Blend(aim, Ready(), 0.5)};
    return frames[i];
}

const std::vector<double> kPainWeights = {0.55, 1, 0.6, 0.25};

Pose Pain1(int i, int) {
    return Weighted(Ready(), Add(Ready(), {{kSpineBend, -16}, {kNeckNod, -20}, {kLeftArmSpread, 25}, {kLeftElbow, 25},
                                           {kRightArmSpread, 18}, {kLeftKnee, 8}, {kRightKnee, 12}, {kRootX, -1.5}}),
                    kPainWeights, i);
}

Pose Pain2(int i, int) {
    return Weighted(Ready(), Add(Ready(), {{kSpineBend, 28}, {kNeckNod, 16}, {kLeftArmSwing, 40}, {kLeftElbow, 80},
                                           {kLeftHipSwing, 12}, {kRightHipSwing, 12}, {kLeftKnee, 18}, {kRightKnee, 18},
                                           {kRootX, -1}}),
                    kPainWeights, i);
}

Pose Pain3(int i, int) {
    return Weighted(Ready(), Add(Ready(), {{kSpineSide, 18}, {kSpineTwist, 24}, {kNeckSide, 12}, {kNeckTurn, 16},
                                           {kLeftArmSpread, 35}, {kRootY, 1.5}, {kRightKnee, 14}}),
                    kPainWeights, i);
}

Pose Jump(int i, int) {
    const Pose base = Ready();
    const Pose frames[] = {
        Add(base, {{kLeftHipSwing, 40}, {kRightHipSwing, 40}, {kLeftKnee, 65}, {kRightKnee, 65}, {kSpineBend, 20},
                   {kLeftArmSwing, -40}, {kRightArmSwing, -15}}),
        Add(base, {{kLift, 4}, {kLeftAnkle, -30}, {kRightAnkle, -30}, {kLeftKnee, -5}, {kRightKnee, -5},
                   {kLeftArmSwing, 80}, {kRightArmSwing, 50}, {kSpineBend, -6}}),
        Add(base, {{kLift, 13}, {kLeftHipSwing, 45}, {kRightHipSwing, 45}, {kLeftKnee, 70}, {kRightKnee, 70},
                   {kLeftArmSwing, 55}, {kRightArmSwing, 40}}),
        Add(base, {{kLift, 7}, {kLeftHipSwing, 20}, {kRightHipSwing, 20}, {kLeftKnee, 25}, {kRightKnee, 25},
                   {kLeftAnkle, -15}, {kRightAnkle, -15}, {kLeftArmSpread, 30}, {kRightArmSpread, 25}}),
        Add(base, {{kLeftHipSwing, 45}, {kRightHipSwing, 45}, {kLeftKnee, 75}, {kRightKnee, 75}, {kSpineBend, 24},
                   {kLeftArmSwing, 25}}),
        Blend(Add(base, {{kLeftHipSwing, 45}, {kRightHipSwing, 45}, {kLeftKnee, 75}, {kRightKnee, 75}, {kSpineBend, 24}}),
              base, 0.6),
    };
    return frames[i];
}

// A back flip: crouch, take off, turn once around the hips while tucked, land.
Pose Flip(int i, int) {
    const Pose crouch = Add(Ready(), {{kLeftHipSwing, 45}, {kRightHipSwing, 45}, {kLeftKnee, 75}, {kRightKnee, 75},
                                      {kSpineBend, 20}, {kLeftArmSwing, -35}, {kRightArmSwing, -10}});
    if (i == 0) return Blend(Ready(), crouch, 0.6);
    if (i == 1) return crouch;
    const Pose tuck = Add(Ready(), {{kLeftHipSwing, 100}, {kRightHipSwing, 100}, {kLeftKnee, 125}, {kRightKnee, 125},
                                    {kSpineBend, 20}, {kLeftArmSwing, 60}, {kLeftElbow, 70}, {kRightArmSwing, 40}});
    if (i >= 10) return With(Blend(crouch, Ready(), i == 10 ? 0 : 0.6), {{kPitch, -360}});
    const double q = (i - 1) / 9.0;  // frames 2 to 9 are in the air
    const double height = trig::Sin(trig::kPi * q);
    Pose p = Blend(crouch, tuck, std::min(1.0, 1.6 * height));
    p[kPitch] = -360 * Ease(q);
    p[kLift] = 20 * height;
    return p;
}

// Weights that ease in over `in` frames, hold, and ease out over `out` frames.
double Envelope(int i, int n, int in, int out) {
    if (i < in) return Ease((i + 1.0) / (in + 1));
    if (i >= n - out) return Ease(static_cast<double>(n - i) / (out + 1));
    return 1;
}

Pose Salute(int i, int n) {
    const Pose salute = With(Ready(), {{kRightArmSwing, 25}, {kRightArmSpread, 80}, {kRightArmTwist, 90},
                                       {kRightElbow, 140}, {kRightWrist, 10}, {kSpineBend, 0}, {kNeckNod, -4},
                                       {kLeftHipSwing, 0}, {kRightHipSwing, 0}, {kLeftKnee, 0}, {kRightKnee, 0},
                                       {kLeftHipSpread, 2}, {kRightHipSpread, 2}, {kLeftArmSwing, 0},
                                       {kLeftArmSpread, 4}, {kLeftElbow, 4}});
    return Blend(Ready(), salute, Envelope(i, n, 3, 3));
}

// Beckoning with the free hand, chest out.
Pose Taunt(int i, int n) {
    const double beckon = trig::Sin(Phase(i, 4));
    const Pose taunt = With(Ready(), {{kLeftArmSwing, 65}, {kLeftArmSpread, 10}, {kLeftArmTwist, 0},
                                      {kLeftElbow, 70 + 40 * beckon}, {kLeftWrist, 20 + 20 * beckon},
                                      {kRightArmSwing, 8}, {kRightElbow, 25}, {kSpineBend, -6}, {kNeckNod, -10},
                                      {kRootX, 0.8}, {kSpineTwist, 8}});
    return Blend(Ready(), taunt, Envelope(i, n, 3, 3));
}

// Waving the free hand above the head.
Pose Wave(int i, int n) {
    const double wave = trig::Sin(Phase(i, 4));
    const Pose waving = With(Ready(), {{kLeftArmSpread, 145}, {kLeftArmSwing, 10}, {kLeftArmTwist, 90},
                                       {kLeftElbow, 30 + 28 * wave}, {kNeckSide, -6}, {kSpineSide, -5}});
    return Blend(Ready(), waving, Envelope(i, n, 2, 2));
}

Pose Point(int i, int n) {
    const Pose pointing = With(Ready(), {{kRightArmSwing, 88}, {kRightArmSpread, 4}, {kRightElbow, 0},
                                         {kSpineTwist, -14}, {kNeckTurn, 10}, {kNeckNod, -4}});
    return Blend(Ready(), pointing, Envelope(i, n, 3, 3));
}

Pose CrouchStand(int i, int n) {
    const double p = Phase(i, n);
    return Add(Crouch(), {{kSpineBend, 2 * trig::Sin(p)}, {kNeckTurn, 6 * trig::Sin(p)},
                          {kLeftElbow, 5 * trig::Cos(p)}, {kRootY, 0.4 * trig::Cos(p)}});
}

Pose CrouchWalk(int i, int n) {
    const double p = Phase(i, n);
    const double s = trig::Sin(p), c = trig::Cos(p);
    return Add(Crouch(), {{kLeftHipSwing, 18 * s}, {kRightHipSwing, -18 * s}, {kLeftKnee, -14 * s + 10 * c},
                          {kRightKnee, 14 * s - 10 * c}, {kLeftArmSwing, -20 * s}, {kSpineTwist, 6 * s},
                          {kLift, 0.8 * (1 - trig::Cos(2 * p)) / 2}});
}

Pose CrouchAttack(int i, int) {
    const Pose aim = Aim(Crouch()), kick = Recoil(aim);
    const Pose frames[] = {Blend(Crouch(), aim, 0.6), kick, Blend(kick, aim, 0.5), aim, kick,
                           Blend(kick, aim, 0.5), aim, aim, Blend(aim, Crouch(), 0.5)};
    return frames[i];
}

Pose CrouchPain(int i, int) {
    return Weighted(Crouch(), Add(Crouch(), {{kSpineBend, -14}, {kNeckNod, -18}, {kLeftArmSpread, 25}, {kRootX, -1}}),
                    kPainWeights, i);
}

// Lying flat, arms and legs relaxed; the body frame then turns onto the ground.
Pose Limp() {
    Pose p{};
    return With(p, {{kLeftArmSpread, 40}, {kRightArmSpread, 30}, {kLeftElbow, 20}, {kRightElbow, 35},
                    {kLeftHipSpread, 10}, {kRightHipSpread, 6}, {kLeftKnee, 8}, {kRightKnee, 20}, {kNeckNod, 8}});
}

// Lying on the side: the arms fall forwards onto the ground instead of
// sticking up into the air.
Pose LimpOnSide() {
    return With(Limp(), {{kRoll, 90}, {kLeftArmSpread, 4}, {kRightArmSpread, 4}, {kLeftArmSwing, 45}, {kRightArmSwing, 30},
                          {kLeftElbow, 35}, {kRightElbow, 50}, {kLeftHipSpread, 2}, {kRightHipSpread, 2}});
}

Pose CrouchDeath(int i, int) {
    const std::vector<Key> keys = {
        {0, Add(Crouch(), {{kSpineBend, -10}, {kNeckNod, -15}})},
        {1.5, Add(Crouch(), {{kRoll, 35}, {kSpineBend, -5}, {kLeftArmSpread, 20}})},
        {3, With(LimpOnSide(), {{kRoll, 88}, {kLeftHipSwing, 35}, {kRightHipSwing, 25}, {kLeftKnee, 50}, {kRightKnee, 40}})},
        {4, With(LimpOnSide(), {{kLeftHipSwing, 30}, {kRightHipSwing, 20}, {kLeftKnee, 45}, {kRightKnee, 35}, {kNeckSide, 20}})},
    };
    return Sample(keys, i);
}

// Falling backwards onto the back.
Pose Death1(int i, int) {
    const std::vector<Key> keys = {
        {0, Add(Ready(), {{kSpineBend, -16}, {kNeckNod, -20}, {kLeftArmSpread, 35}, {kRightArmSpread, 30}})},
        {1, Add(Ready(), {{kPitch, -15}, {kLeftKnee, 30}, {kRightKnee, 25}, {kLeftArmSpread, 50}})},
        {2, Add(Ready(), {{kPitch, -40}, {kLeftKnee, 50}, {kRightKnee, 40}, {kLeftArmSpread, 60}, {kRightArmSpread, 50}})},
        {3, With(Limp(), {{kPitch, -72}, {kLeftKnee, 30}, {kRightKnee, 35}, {kLeftArmSpread, 70}, {kRightArmSpread, 60}})},
        {4, With(Limp(), {{kPitch, -90}, {kLeftArmSpread, 75}, {kRightArmSpread, 60}, {kNeckNod, 15}})},
        {5, With(Limp(), {{kPitch, -90}, {kLeftArmSpread, 80}, {kRightArmSpread, 65}, {kNeckNod, 5}, {kNeckTurn, 20}})},
    };
    return Sample(keys, i);
}

// Dropping to the knees and falling forwards onto the face.
Pose Death2(int i, int) {
    const std::vector<Key> keys = {
        {0, Add(Ready(), {{kSpineBend, 22}, {kNeckNod, 15}, {kLeftArmSwing, 30}, {kLeftElbow, 60}})},
        {1, With(Ready(), {{kLeftKnee, 90}, {kRightKnee, 90}, {kLeftHipSwing, 0}, {kRightHipSwing, 0}, {kSpineBend, 20},
                           {kLeftArmSwing, 20}, {kRightArmSwing, 10}})},
        {2, With(Ready(), {{kPitch, 20}, {kLeftKnee, 95}, {kRightKnee, 95}, {kLeftHipSwing, 0}, {kRightHipSwing, 0},
                           {kSpineBend, 25}, {kLeftArmSwing, 40}})},
        {3, With(Limp(), {{kPitch, 55}, {kLeftKnee, 60}, {kRightKnee, 55}, {kLeftArmSwing, 70}, {kRightArmSwing, 60}})},
        {4, With(Limp(), {{kPitch, 90}, {kLeftArmSwing, 150}, {kRightArmSwing, 120}, {kLeftArmSpread, 20},
                          {kRightArmSpread, 20}, {kNeckTurn, 30}})},
        {5, With(Limp(), {{kPitch, 90}, {kLeftArmSwing, 160}, {kRightArmSwing, 130}, {kLeftArmSpread, 25},
                          {kRightArmSpread, 25}, {kNeckTurn, 40}})},
    };
    return Sample(keys, i);
}

// Spun round by a hit, then falling onto the side.
Pose Death3(int i, int) {
    const std::vector<Key> keys = {
        {0, Add(Ready(), {{kSpineTwist, 30}, {kNeckTurn, 20}, {kLeftArmSpread, 30}})},
        {1, Add(Ready(), {{kYaw, 40}, {kSpineTwist, 30}, {kLeftArmSpread, 50}, {kRightArmSpread, 30}})},
        {2, Add(Ready(), {{kYaw, 90}, {kLeftKnee, 30}, {kRightKnee, 20}, {kLeftArmSpread, 60}})},
        {3, Add(Ready(), {{kYaw, 140}, {kRoll, 20}, {kLeftKnee, 40}, {kRightKnee, 30}, {kLeftArmSpread, 60}})},
        {4, With(LimpOnSide(), {{kYaw, 170}, {kRoll, 50}, {kLeftKnee, 40}, {kRightKnee, 30}})},
        {5, With(LimpOnSide(), {{kYaw, 190}, {kRoll, 80}, {kLeftKnee, 30}, {kRightKnee, 25}})},
        {6, With(LimpOnSide(), {{kYaw, 195}, {kRoll, 92}, {kLeftKnee, 25}, {kRightKnee, 20}})},
        {7, With(LimpOnSide(), {{kYaw, 195}, {kLeftKnee, 25}, {kRightKnee, 20}, {kNeckSide, 15}})},
    };
    return Sample(keys, i);
}

struct AnimationDefinition {
    CharacterAnimation Animation;
    Pose (*Motion)(int frame, int count);
};

const std::vector<AnimationDefinition>& Definitions() {
    static const std::vector<AnimationDefinition> definitions = {
        {{"stand", "stand", 2, 40}, Stand},        {{"run", "run", 1, 6}, Run},
        {{"attack", "attack", 1, 8}, Attack},      {{"pain1", "pain1", 2, 4}, Pain1},
        {{"pain2", "pain2", 2, 4}, Pain2},         {{"pain3", "pain3", 2, 4}, Pain3},
        {{"jump", "jump", 1, 6}, Jump},            {{"flip", "flip", 2, 12}, Flip},
        {{"salute", "salute", 2, 11}, Salute},     {{"taunt", "taunt", 2, 17}, Taunt},
        {{"wave", "wave", 2, 11}, Wave},           {{"point", "point", 2, 12}, Point},
        {{"crstnd", "crstnd", 2, 19}, CrouchStand}, {{"crwalk", "crwalk", 1, 6}, CrouchWalk},
        {{"crattak", "crattak", 1, 9}, CrouchAttack}, {{"crpain", "crpain", 1, 4}, CrouchPain},
        {{"crdeath", "crdeath", 1, 5}, CrouchDeath}, {{"death1", "death1", 2, 6}, Death1},
        {{"death2", "death2", 2, 6}, Death2},      {{"death3", "death3", 2, 8}, Death3},
    };
    return definitions;
}
// clang-format on

std::vector<Pose> AllPoses() {
    std::vector<Pose> poses;
    for (const AnimationDefinition& d : Definitions()) {
        for (int i = 0; i < d.Animation.FrameCount; ++i) poses.push_back(d.Motion(i, d.Animation.FrameCount));
    }
    return poses;
}

// ---- Models ------------------------------------------------------------------

// The bone placements of a pose set on the ground: the body's lowest point
// is Lift above the ground.
BonePlacements GroundedBones(const Pose& pose, const std::vector<Part>& body) {
    const BonePlacements raw = PlaceBones(pose, 0);
    double lowest = std::numeric_limits<double>::infinity();
    for (const Part& part : body) {
        for (const Vec3& p : part.Positions) lowest = std::min(lowest, raw[part.Joint].Apply(p).z);
    }
    return PlaceBones(pose, kGroundLevel + pose[kLift] - lowest);
}

// Joins the parts into one model whose frames place each part with its bone.
Md2Model Assemble(const std::vector<Part>& parts, const std::vector<BonePlacements>& frames,
                  const std::vector<std::string>& names, int skinWidth, int skinHeight, const std::string& skinName) {
    Md2Model model;
    model.SkinWidth = skinWidth;
    model.SkinHeight = skinHeight;
    model.SkinNames = {skinName};
    int vertexBase = 0;
    for (const Part& part : parts) {
        const int texBase = static_cast<int>(model.TexCoords.size());
        model.TexCoords.insert(model.TexCoords.end(), part.TexCoords.begin(), part.TexCoords.end());
        for (Md2Triangle t : part.Triangles) {
            for (int c = 0; c < 3; ++c) {
                t.Vertex[c] += vertexBase;
                t.TexCoord[c] += texBase;
            }
            model.Triangles.push_back(t);
        }
        vertexBase += static_cast<int>(part.Positions.size());
    }
    for (size_t f = 0; f < frames.size(); ++f) {
        Md2Frame frame;
        frame.Name = names[f];
        for (const Part& part : parts) {
            for (const Vec3& p : part.Positions) {
                const Vec3 w = frames[f][part.Joint].Apply(p);
                frame.Positions.push_back({w.x, w.y, w.z});
            }
        }
        model.Frames.push_back(std::move(frame));
    }
    return model;
}

std::vector<BonePlacements> AllFrameBones() {
    const std::vector<Part> body = MakeBodyParts();
    std::vector<BonePlacements> frames;
    for (const Pose& pose : AllPoses()) frames.push_back(GroundedBones(pose, body));
    return frames;
}

}  // namespace

const std::vector<CharacterAnimation>& CharacterAnimations() {
    static const std::vector<CharacterAnimation> animations = [] {
        std::vector<CharacterAnimation> list;
        for (const AnimationDefinition& d : Definitions()) list.push_back(d.Animation);
        return list;
    }();
    return animations;
}

std::vector<std::string> CharacterFrameNames() {
    std::vector<std::string> names;
    for (const CharacterAnimation& a : CharacterAnimations()) {
        for (int i = 1; i <= a.FrameCount; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%0*d", a.Digits, i);
            names.push_back(std::string(a.Prefix) + number);
        }
    }
    return names;
}

std::vector<int> CharacterAnimationStarts() {
    std::vector<int> starts;
    int frame = 0;
    for (const CharacterAnimation& a : CharacterAnimations()) {
        starts.push_back(frame);
        frame += a.FrameCount;
    }
    return starts;
}

Md2Model MakeCharacterModel() {
    return Assemble(MakeBodyParts(), AllFrameBones(), CharacterFrameNames(), kCharacterSkinSize, kCharacterSkinSize,
                    "waste.jpg");
}

Md2Model MakeWeaponModel() {
    std::vector<BonePlacements> frames = AllFrameBones();
    frames.resize(kWeaponFrameCount);
    std::vector<std::string> names = CharacterFrameNames();
    names.resize(kWeaponFrameCount);
    return Assemble(MakeGunParts(), frames, names, kWeaponSkinWidth, kWeaponSkinHeight, "WeaponWaste.jpg");
}
