/*
 * Computes a mesh's drawn vertices and normals for one pose. Morph displacements are added to the
 * base data first, then each vertex is moved by the weighted sum of its joints' matrices, or by
 * its node's matrix alone. The base arrays are only read and the output is rewritten in full, so
 * poses do not build up on one another. The pose has to come from the same skeleton, because the
 * skin's joint numbers index its matrices.
 */
#include "models/SkeletonMeshObject.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The parts of a placement that move points and turn normals: the matrix's
// upper 3 x 4 and, for normals, its inverse transpose up to a positive factor
// (the cofactors, signed by the determinant), which keeps normals normal to
// their faces under any scale.
struct PointAndNormalMatrix {
    std::array<double, 12> point{};  // rows of three and the translation: p' = A p + t
    std::array<double, 9> normal{};

    explicit PointAndNormalMatrix(const TMatrix4d& m) {
        const auto a = [&](int row, int column) { return m[static_cast<std::size_t>(column * 4 + row)]; };
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                point[static_cast<std::size_t>(row * 4 + column)] = a(row, column);
            point[static_cast<std::size_t>(row * 4 + 3)] = a(row, 3);
        }
        // Cofactors need no division, so a flattening scale of 0 causes no trouble here. A scale
        // of (2, 1, 1) gives the diagonal 1, 2, 2, which is the inverse transpose (0.5, 1, 1)
        // times the determinant 2; the factor vanishes when the normal is made unit length.
        normal = {a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1), a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2),
                  a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0), a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2),
                  a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0), a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1),
                  a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1), a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2),
                  a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)};
        const double determinant = a(0, 0) * normal[0] + a(0, 1) * normal[1] + a(0, 2) * normal[2];
        // A mirroring matrix has a negative determinant, which would turn the normals round. For a
        // scale of (-1, 1, 1) the cofactors are 1, -1, -1; negated they mirror x alone, as wanted.
        if (determinant < 0)
            for (double& c : normal) c = -c;
    }

    // Adds to sum rather than setting it, so that several joints can contribute; the caller starts
    // it at zero.
    void AddPoint(const TAffineVector& p, double weight, std::array<double, 3>& sum) const {
        for (std::size_t row = 0; row < 3; ++row)
            sum[row] += weight * (point[row * 4] * p.x + point[row * 4 + 1] * p.y + point[row * 4 + 2] * p.z +
                                  point[row * 4 + 3]);
    }
    void AddNormal(const TAffineVector& n, double weight, std::array<double, 3>& sum) const {
        for (std::size_t row = 0; row < 3; ++row)
            sum[row] += weight * (normal[row * 3] * n.x + normal[row * 3 + 1] * n.y + normal[row * 3 + 2] * n.z);
    }
};

TAffineVector ToSingle(const std::array<double, 3>& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

TAffineVector UnitOrZero(const std::array<double, 3>& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Normals that cancel out have no direction and become zero instead of being divided by zero;
    // NaN lengths end here too.
    if (!(length > 0)) return {0, 0, 0};
    return ToSingle({v[0] / length, v[1] / length, v[2] / length});
}

}  // namespace

void TSkeletonMeshObject::ApplyPose(const TSkeleton& skeleton, const TSkeletonPose& pose) {
    const std::size_t count = BasePositions.size();
    // Normals are used only when there is one for each vertex; otherwise the output list of
    // normals is emptied.
    const bool hasNormals = BaseNormals.size() == count;

    // The morphed vertices go into buffers kept from frame to frame: a
    // character is posed every frame, and allocating and freeing buffers of
    // its size each time costs more than the posing itself.
    const std::vector<TAffineVector>* positions = &BasePositions;
    const std::vector<TAffineVector>* normals = &BaseNormals;
    const auto node = static_cast<std::size_t>(Node);
    if (node < pose.Weights.size()) {
        const std::vector<double>& weights = pose.Weights[node];
        for (std::size_t t = 0; t < std::min(weights.size(), Targets.size()); ++t) {
            const auto w = static_cast<float>(weights[t]);
            if (w == 0) continue;
            // The base is copied only at the first target with a weight other than 0, and later
            // targets add to that copy. With weights {0, 0.5, 0.25} the second target makes the
            // copy and the third adds to it; with all weights 0 the base is read directly.
            if (positions == &BasePositions) {
                morphedPositions_.assign(BasePositions.begin(), BasePositions.end());
                positions = &morphedPositions_;
                if (hasNormals) {
                    morphedNormals_.assign(BaseNormals.begin(), BaseNormals.end());
                    normals = &morphedNormals_;
                }
            }
            const TMorphTarget& target = Targets[t];
            for (std::size_t v = 0; v < count; ++v)
                morphedPositions_[v] = morphedPositions_[v] + target.Positions[v] * w;
            if (hasNormals && target.Normals.size() == count)
                for (std::size_t v = 0; v < count; ++v) morphedNormals_[v] = morphedNormals_[v] + target.Normals[v] * w;
        }
    }

    // A Node of -1 becomes a huge index in the cast, so it fails both range checks: no morphing,
    // and the identity as its matrix.
    const PointAndNormalMatrix nodeMatrix(node < pose.Matrices.size() ? pose.Matrices[node] : IdentityMatrix4d());
    std::vector<PointAndNormalMatrix> jointMatrices;
    if (Skin >= 0 && static_cast<std::size_t>(Skin) < skeleton.Skins().size()) {
        const TSkin& skin = skeleton.Skins()[static_cast<std::size_t>(Skin)];
        jointMatrices.reserve(skin.Joints.size());
        // The inverse bind matrix takes a vertex from mesh space into the joint's space, and the
        // joint's matrix takes it to its posed place. That matrix already includes the model's
        // axes, so the mesh node's own matrix plays no part for skinned vertices.
        for (std::size_t j = 0; j < skin.Joints.size(); ++j)
            jointMatrices.emplace_back(
                Multiply(pose.Matrices[static_cast<std::size_t>(skin.Joints[j])], skin.InverseBindMatrices[j]));
    }

    Vertices().SetCount(static_cast<int>(count));
    Normals().SetCount(hasNormals ? static_cast<int>(count) : 0);
    TAffineVector* outVertices = Vertices().List();
    TAffineVector* outNormals = hasNormals ? Normals().List() : nullptr;
    const auto influences = static_cast<std::size_t>(InfluencesPerVertex);
    for (std::size_t v = 0; v < count; ++v) {
        std::array<double, 3> point{}, normal{};
        double total = 0;
        if (!jointMatrices.empty()) {
            // With 4 influences, vertex 2 reads entries 8 to 11, so Joints and JointWeights both
            // need count * influences entries.
            for (std::size_t k = v * influences; k < (v + 1) * influences; ++k) {
                const double weight = JointWeights[k];
                if (weight == 0) continue;
                const PointAndNormalMatrix& matrix = jointMatrices[static_cast<std::size_t>(Joints[k])];
                matrix.AddPoint((*positions)[v], weight, point);
                if (hasNormals) matrix.AddNormal((*normals)[v], weight, normal);
                // The sum is not divided by this total; it only tells whether a joint took part.
                // Weights that add up to 1 are what keeps a vertex from being pulled towards the
                // origin.
                total += weight;
            }
        }
        // Not skinned, or a vertex no joint moves: placed by its node.
        if (total == 0) {
            nodeMatrix.AddPoint((*positions)[v], 1, point);
            if (hasNormals) nodeMatrix.AddNormal((*normals)[v], 1, normal);
        }
        outVertices[v] = ToSingle(point);
        if (hasNormals) outNormals[v] = UnitOrZero(normal);
    }
}

void ApplySkeletonPose(TMeshObjectList& meshObjects, const TSkeleton& skeleton, const TSkeletonPose& pose) {
    for (const auto& object : meshObjects)
        if (auto* skinned = dynamic_cast<TSkeletonMeshObject*>(object.get())) skinned->ApplyPose(skeleton, pose);
}
