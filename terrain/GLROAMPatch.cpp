/*
 * Turns a square tile of height samples into triangles, either one full-resolution strip or a mesh
 * refined around the observer. A tile is set first and error trees are computed from it; then, per
 * frame, root nodes come from a shared pool, neighbouring patches are connected, the trees are
 * tessellated and the mesh is built and drawn. The error trees, the error-driven refinement and
 * the mesh emitter walk the same binary triangle tree, with children of n at 2n and 2n + 1. Their
 * corner order must therefore stay the same, or errors would be applied to the wrong triangles.
 */
#include "terrain/GLROAMPatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/Exceptions.h"
#include "base/Rounding.h"
#include "scene/GLExtensions.h"
#include "terrain/GLHeightData.h"

// ---------------------------------------------------------------------------
// Node pool

void TTriangleNodePool::Reset(int32_t capacity) {
    if (capacity < 0)
        throw Exception("Invalid node pool capacity " + std::to_string(capacity) + ": must not be negative");
    // Pointers from earlier allocations must not be used after this: their nodes are handed out
    // again, or their storage is gone if the capacity changed.
    count_ = 0;
    if (capacity != Capacity()) {
        // The old nodes are dropped before the new size is requested, so nothing is carried over
        // into the new storage.
        nodes_.clear();
        nodes_.shrink_to_fit();
        nodes_.resize(static_cast<size_t>(capacity));
    }
}

TriangleNode* TTriangleNodePool::AllocNode() {
    if (count_ >= Capacity()) return nullptr;
    // The vector does not grow between resets, so node pointers stay valid while the trees link to
    // each other. Clearing the node here rather than in Reset removes last frame's links at the
    // cost of the nodes in use, not of the whole pool.
    TriangleNode* node = &nodes_[static_cast<size_t>(count_++)];
    *node = TriangleNode{};
    return node;
}

namespace {

// Points the link of neighbour that refers to from at to instead.
void Relink(TriangleNode* neighbour, const TriangleNode* from, TriangleNode* to) {
    // A neighbour at the same level refers to the split triangle through a leg, a finer one
    // through its hypotenuse, so all three links are candidates. At most one is changed, and a
    // neighbour without a link to from is left as it is.
    if (neighbour->Base == from) neighbour->Base = to;
    else if (neighbour->LeftNeighbour == from) neighbour->LeftNeighbour = to;
    else if (neighbour->RightNeighbour == from) neighbour->RightNeighbour = to;
}

}  // namespace

// Links both children into the mesh and splits the triangle across the hypotenuse along with t. A
// triangle that is already split counts as success, which lets callers descend into children
// created by a neighbour's forced split.
bool TTriangleNodePool::Split(TriangleNode* t) {
    if (t->LeftChild) return true;
    // A base from a coarser diamond is split first, so that t and its base
    // form a diamond and split together.
    if (t->Base && t->Base->Base != t) Split(t->Base);
    // Only whole diamonds split: a base that could not be brought down to t's
    // level would be left with a T-junction on its hypotenuse.
    if (t->Base && t->Base->Base != t) return false;
    // The unsplit base of the diamond is split with t below, so its two nodes
    // are reserved now: a half-split diamond would leave a crack.
    const int32_t needed = (t->Base && !t->Base->LeftChild) ? 4 : 2;
    if (Free() < needed) return false;

    // Neither allocation can fail after the check of the free count above, so the results are used
    // without a test.
    TriangleNode* lc = AllocNode();
    TriangleNode* rc = AllocNode();
    t->LeftChild = lc;
    t->RightChild = rc;

    // Each child's hypotenuse is one of t's legs, so t's leg neighbours become the children's base
    // neighbours. The children meet along the line from t's apex to the midpoint of its
    // hypotenuse: the left leg of lc and the right leg of rc.
    lc->Base = t->LeftNeighbour;
    lc->LeftNeighbour = rc;
    rc->Base = t->RightNeighbour;
    rc->RightNeighbour = lc;

    // When t was split to refine a finer neighbour, this is what turns that neighbour's Base from
    // t into the child, so the pair forms a diamond when the recursive call returns.
    if (t->LeftNeighbour) Relink(t->LeftNeighbour, t, lc);
    if (t->RightNeighbour) Relink(t->RightNeighbour, t, rc);

    if (TriangleNode* base = t->Base) {
        // The two sides of a diamond run in opposite directions, so t's left child meets the
        // base's right child and the other way round. The first side to split finds its base whole
        // and splits it below; that nested call finds t's children in place, takes this branch and
        // sets all four cross links.
        if (base->LeftChild) {
            base->LeftChild->RightNeighbour = rc;
            rc->LeftNeighbour = base->LeftChild;
            base->RightChild->LeftNeighbour = lc;
            lc->RightNeighbour = base->RightChild;
        } else {
            Split(base);
        }
    } else {
        lc->RightNeighbour = nullptr;
        rc->LeftNeighbour = nullptr;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Error trees

namespace {

// z is the sample times 256, so that halving sums and dividing by the precision keep fractions of
// a height step. The extremes of an int16_t sample still fit in 32 bits, also when two are added.
struct TGridPoint {
    int32_t x, y, z;
};

// Fills one error table, indexed like a binary heap with the root at 1. Err must run over the
// whole tree before Scale, because it takes maxima over unscaled child errors.
class TVarianceBuilder {
public:
    TVarianceBuilder(int16_t* const* rows, int32_t bound, float inverse, std::vector<uint32_t>& variance)
        : rows_(rows), bound_(bound), inverse_(inverse), variance_(variance) {}

    TGridPoint Point(int32_t x, int32_t y) const { return {x, y, rows_[y][x] * 256}; }

    uint32_t Err(const TGridPoint& first, const TGridPoint& second, const TGridPoint& apex, int32_t n) {
        const TGridPoint m = Point((first.x + second.x) >> 1, (first.y + second.y) >> 1);
        // The error is how far the surface at the hypotenuse's midpoint lies from the straight
        // line between its ends. With samples 10 and 20 at the ends and 12 in the middle it is
        // |(2560 + 5120) / 2 - 3072| = 768, and a precision of 4 makes that 192.
        const int32_t deviation = std::abs((first.z + second.z) / 2 - m.z);
        uint32_t v = static_cast<uint32_t>(RoundToInt64(static_cast<double>(deviation) * inverse_));
        if (2 * n < bound_) {
            // A parent takes over the largest error beneath it, so a detail deep in the tree can
            // still cause the splits that lead down to it. The children are passed as (apex,
            // first, m) and (second, apex, m), matching the emitter.
            v = std::max(v, Err(apex, first, m, 2 * n));
            v = std::max(v, Err(second, apex, m, 2 * n + 1));
        }
        variance_[static_cast<size_t>(n)] = v;
        return v;
    }

    // Deeper triangles get their errors divided by a larger power of two:
    // one more bit every two levels.
    void Scale(int32_t n, int32_t s) {
        uint32_t& value = variance_[static_cast<size_t>(n)];
        // The shift is halved with truncation, so s = -3 shifts right by 1 and s = -4 by 2. The
        // sign is tested first because a negative shift count is undefined.
        if (s >= 0) value <<= (s / 2);
        else value >>= ((-s) / 2);
        // Tracks the last index whose error is still nonzero after scaling, which decides where
        // the table can be cut.
        if (value > 0) highest_ = std::max(highest_, n);
        if (2 * n < bound_) {
            Scale(2 * n, s - 1);
            Scale(2 * n + 1, s - 1);
        }
    }

    int32_t Highest() const { return highest_; }

private:
    int16_t* const* rows_;
    int32_t bound_;
    float inverse_;
    std::vector<uint32_t>& variance_;
    int32_t highest_ = 0;
};

}  // namespace

TGLROAMPatch::TGLROAMPatch() : listHandle_(std::make_unique<TGLListHandle>()) {}

// Defined here because the header only forward-declares TGLListHandle, and unique_ptr needs the
// complete type to delete it.
TGLROAMPatch::~TGLROAMPatch() = default;

void TGLROAMPatch::SetHeightData(THeightData* tile) {
    if (!tile) throw Exception("TGLROAMPatch needs a height tile");
    if (tile->SampleType() != THeightSampleType::Int16 || tile->DataBytes() == 0)
        throw Exception("TGLROAMPatch needs a tile of Int16 samples");
    const int32_t patchSize = tile->Size() - 1;
    // Halving hypotenuses lands on grid points down to single steps only for a power of two; 4 & 3
    // is 0, while 6 & 5 is 4. The upper limit keeps the square of the size, 2^30 for 32768, within
    // int32_t.
    if (patchSize < 2 || patchSize > 32768 || (patchSize & (patchSize - 1)) != 0)
        throw Exception("Invalid tile size " + std::to_string(tile->Size()) +
                        " for a ROAM patch: must be a power of two plus one, at least 3");
    // Members change only after all checks, so a rejected tile leaves the patch as it was. The
    // tile and its rows are kept as plain pointers and must outlive their use here. The error
    // trees are not rebuilt by this call; ComputeVariance has to follow.
    heightData_ = tile;
    patchSize_ = patchSize;
    heightRows_ = tile->Int16Rows();
    const int16_t* samples = tile->Int16Data();
    const auto [lowest, highest] =
        std::minmax_element(samples, samples + static_cast<size_t>(tile->Size()) * tile->Size());
    lowestSample_ = *lowest;
    highestSample_ = *highest;
}

int32_t TGLROAMPatch::Sample(int32_t x, int32_t y) const { return heightRows_[y][x]; }

void TGLROAMPatch::ComputeVariance(int32_t precision) {
    if (precision < 1) throw Exception("Invalid CLOD precision " + std::to_string(precision) + ": must be at least 1");
    if (!heightRows_) throw Exception("TGLROAMPatch has no height tile");
    const float inverse = 1.0f / static_cast<float>(precision);

    varianceBound_ = 1;
    int32_t k = 0;
    // Since the size is a power of two, this ends with the bound equal to its square and k equal
    // to its base-2 logarithm: size 4 gives bound 16 and k = 2. Indices 1 to bound - 1 are the
    // triangles that can still be split.
    while (varianceBound_ < patchSize_ * patchSize_) {
        varianceBound_ *= 4;
        ++k;
    }
    // The root shift is zero for a patch of size 512 (k = 9). Larger patches start with a left
    // shift, smaller ones with a right shift: size 64 starts at s = -3.
    const int32_t s0 = k - 9;
    const int32_t p = patchSize_;

    auto build = [&](std::vector<uint32_t>& variance, TGridPoint first, TGridPoint second, TGridPoint apex) {
        variance.assign(static_cast<size_t>(varianceBound_), 0);
        TVarianceBuilder builder(heightRows_, varianceBound_, inverse, variance);
        builder.Err(builder.Point(first.x, first.y), builder.Point(second.x, second.y), builder.Point(apex.x, apex.y),
                    1);
        builder.Scale(1, s0);
        // Trailing zeros are cut off, since tessellation reads an index past the end as error 0.
        // At least two entries remain, so the root at index 1 exists even for a flat tile.
        variance.resize(static_cast<size_t>(std::max(builder.Highest() + 1, 2)));
    };
    // The two roots share the diagonal from (0, p) to (p, 0) as hypotenuse, listed in opposite
    // directions, with their apexes at (0, 0) and (p, p).
    build(tlVariance_, {0, p, 0}, {p, 0, 0}, {0, 0, 0});
    build(brVariance_, {p, 0, 0}, {0, p, 0}, {p, p, 0});
}

// ---------------------------------------------------------------------------
// Tessellation

void TGLROAMPatch::ResetTessellation(TTriangleNodePool& pool) {
    tlRoot_ = pool.AllocNode();
    brRoot_ = pool.AllocNode();
    if (!tlRoot_ || !brRoot_) {
        // A pool too small for the roots leaves the patch without a mesh this frame.
        tlRoot_ = brRoot_ = nullptr;
    } else {
        // The roots are each other's base and so form a diamond from the start: splitting one
        // splits the other.
        tlRoot_->Base = brRoot_;
        brRoot_->Base = tlRoot_;
    }
    // Connections therefore have to be made again after this call, and after the roots of both
    // patches exist.
    lowerXNeighbour_ = upperXNeighbour_ = lowerYNeighbour_ = upperYNeighbour_ = nullptr;
}

void TGLROAMPatch::ConnectLowerX(TGLROAMPatch* other) {
    if (!other) return;
    // The edge x = 0 is the left leg of this patch's first root and the left leg of the other's
    // second root. Node links are made only between two coarse patches; next to a full-resolution
    // one the leg stays unlinked, and Tessellate uses the patch pointers set below to match the
    // edge.
    if (!highRes_ && !other->highRes_ && tlRoot_ && other->brRoot_) {
        tlRoot_->LeftNeighbour = other->brRoot_;
        other->brRoot_->LeftNeighbour = tlRoot_;
    }
    lowerXNeighbour_ = other;
    other->upperXNeighbour_ = this;
}

void TGLROAMPatch::ConnectLowerY(TGLROAMPatch* other) {
    if (!other) return;
    // Here the shared edge is y = 0, the right leg of both roots involved.
    if (!highRes_ && !other->highRes_ && tlRoot_ && other->brRoot_) {
        tlRoot_->RightNeighbour = other->brRoot_;
        other->brRoot_->RightNeighbour = tlRoot_;
    }
    lowerYNeighbour_ = other;
    other->upperYNeighbour_ = this;
}

namespace {

// Distances are kept within 32-bit signed range so that they compare with the errors.
int32_t ClampToInt32(double value) {
    const double limit = static_cast<double>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(std::clamp(value, 0.0, limit));
}

}  // namespace

int32_t TessellationDistance(int32_t x, int32_t y, int64_t ox, int64_t oy, int64_t delta) {
    const double dx = static_cast<double>(x - ox);
    const double dy = static_cast<double>(y - oy);
    const float q = static_cast<float>(dx * dx + dy * dy + static_cast<double>(delta));
    // The linear term makes the measure grow faster than the distance, so far terrain is refined
    // less. With offsets 30 and 40 and delta 0, q is 2500 and the result is 50 + 25 = 75.
    return ClampToInt32(std::nearbyint(std::sqrt(static_cast<double>(q)) + static_cast<double>(q) * 0.01));
}

namespace {

class TTessellator {
public:
    TTessellator(TTriangleNodePool& pool, const TAffineVector& observer, int32_t bound) : pool_(pool), bound_(bound) {
        ox_ = RoundToInt64(observer.x);
        oy_ = RoundToInt64(observer.y);
        // An observer above zero height adds (z / 16)^2 to the squared distance: z = 160 adds 100.
        // The cap keeps the square within int64_t before it is rounded.
        if (observer.z > 0) {
            const double h = static_cast<double>(observer.z) * 0.0625;
            delta_ = RoundToInt64(std::min(h * h, 4e18));
        }
    }

    int32_t D(int32_t x, int32_t y) const { return TessellationDistance(x, y, ox_, oy_, delta_); }

    void Tess(TriangleNode* t, int32_t n, int32_t e1, int32_t e0, int32_t e2, const std::vector<uint32_t>& variance) {
        // e1 and e2 belong to the second and first end of the hypotenuse, e0 to the apex. The
        // midpoint gets the mean of the end values instead of a distance of its own. Adding as
        // unsigned keeps two values near the int32_t maximum from overflowing.
        const int32_t m = static_cast<int32_t>((static_cast<uint32_t>(e1) + static_cast<uint32_t>(e2)) >> 1);
        const int32_t count = static_cast<int32_t>(variance.size());
        const int32_t error = n < count ? static_cast<int32_t>(variance[static_cast<size_t>(n)]) : 0;
        // The split comes before the index test, so a triangle whose children lie past the table
        // is still split once. A failed split, when the pool is used up, simply leaves this
        // triangle as a leaf.
        if (m < error && pool_.Split(t) && 2 * n < count) {
            Tess(t->LeftChild, 2 * n, e2, m, e0, variance);
            Tess(t->RightChild, 2 * n + 1, e0, m, e1, variance);
        }
    }

    void FullLeft(TriangleNode* t, int32_t n) {
        // FullLeft, FullRight and FullBase follow one edge to single sample steps, named after the
        // side of t on which it lies. The edge is the hypotenuse of the child on that side, hence
        // FullBase next. Here n only measures depth, so both children get 2n; for size 4 the
        // splits happen at n = 1, 2, 4 and 8.
        if (pool_.Split(t) && 2 * n < bound_) FullBase(t->LeftChild, 2 * n);
    }
    void FullRight(TriangleNode* t, int32_t n) {
        if (pool_.Split(t) && 2 * n < bound_) FullBase(t->RightChild, 2 * n);
    }
    void FullBase(TriangleNode* t, int32_t n) {
        if (pool_.Split(t) && 2 * n < bound_) {
            // Splitting t cuts the edge in half: one half is the right leg of the left child, the
            // other the left leg of the right child.
            FullRight(t->LeftChild, 2 * n);
            FullLeft(t->RightChild, 2 * n);
        }
    }

private:
    TTriangleNodePool& pool_;
    int64_t ox_ = 0, oy_ = 0, delta_ = 0;
    int32_t bound_;
};

}  // namespace

void TGLROAMPatch::Tessellate(TTriangleNodePool& pool) {
    if (highRes_ || !tlRoot_) return;
    TTessellator tess(pool, observerPosition_, varianceBound_);
    const int32_t p = patchSize_;

    // Along an edge shared with a full-resolution neighbour, split down to the
    // neighbour's sample steps.
    if (lowerYNeighbour_ && lowerYNeighbour_->highRes_) tess.FullRight(tlRoot_, 1);
    if (upperYNeighbour_ && upperYNeighbour_->highRes_) tess.FullRight(brRoot_, 1);
    if (upperXNeighbour_ && upperXNeighbour_->highRes_) tess.FullLeft(brRoot_, 1);
    if (lowerXNeighbour_ && lowerXNeighbour_->highRes_) tess.FullLeft(tlRoot_, 1);

    // The distances are given in the order second end, apex, first end of each root, as Tess
    // expects.
    tess.Tess(tlRoot_, 1, tess.D(p, 0), tess.D(0, 0), tess.D(0, p), tlVariance_);
    tess.Tess(brRoot_, 1, tess.D(0, p), tess.D(p, p), tess.D(p, 0), brVariance_);
}

// ---------------------------------------------------------------------------
// Meshes

void TGLROAMPatch::BuildStripMesh(TAffineVectorList& vertices, TIntegerList& indices, TTexPointList& texCoords) const {
    const int32_t p = patchSize_;
    const int32_t n = p + 1;
    vertices.Clear();
    texCoords.Clear();
    for (int32_t y = 0; y <= p; ++y) {
        for (int32_t x = 0; x <= p; ++x) {
            vertices.Add(
                AffineVectorMake(static_cast<float>(x), static_cast<float>(y), static_cast<float>(Sample(x, y))));
            texCoords.Add(static_cast<float>(x), static_cast<float>(y));
        }
    }
    indices.Clear();
    indices.SetCapacity((2 * n + 2) * p);
    // Rows are taken in pairs, the first from right to left and the second back again, so one
    // strip covers the tile. The size is even, so no single row is left over.
    for (int32_t y = 0; y < p; y += 2) {
        const int32_t r = y * n;
        // This index and the one added at the end of the previous pair repeat their neighbours,
        // giving triangles without area that carry the strip to the next pair. A pair contributes
        // 4n + 4 indices in all, an even number, which preserves the winding.
        if (y > 0) indices.Add(r + p);
        for (int32_t x = p; x >= 0; --x) {
            indices.Add(r + x);
            indices.Add(r + n + x);
        }
        // Two more repeated indices turn the strip around at x = 0. For size 2 the turn reads 0,
        // 3, 3, 6, 6, 3, 7.
        indices.Add(r + n);
        indices.Add(r + 2 * n);
        for (int32_t x = 0; x <= p; ++x) {
            indices.Add(r + 2 * n + x);
            indices.Add(r + n + x);
        }
        indices.Add(r + n + p);
    }
    // The last repeated index has no following pair to lead to.
    indices.SetCount(indices.Count() - 1);
}

namespace {

class TMeshEmitter {
public:
    TMeshEmitter(int16_t* const* rows, TAffineVectorList& vertices, TIntegerList& indices, TTexPointList& texCoords)
        : rows_(rows), vertices_(vertices), indices_(indices), texCoords_(texCoords) {}

    struct TCorner {
        int32_t x, y, index;
    };

    TCorner AddVertex(int32_t x, int32_t y) {
        texCoords_.Add(static_cast<float>(x), static_cast<float>(y));
        vertices_.Add(AffineVectorMake(static_cast<float>(x), static_cast<float>(y), static_cast<float>(rows_[y][x])));
        return {x, y, vertices_.Count() - 1};
    }

    void Emit(const TriangleNode* t, const TCorner& u, const TCorner& v, const TCorner& w) {
        if (t->LeftChild) {
            // Both triangles of a diamond add this midpoint on their own, so it appears twice in
            // the vertex list with the same position. That is why the capacity counts one vertex
            // per split node.
            const TCorner m = AddVertex((u.x + v.x) >> 1, (u.y + v.y) >> 1);
            Emit(t->LeftChild, w, u, m);
            Emit(t->RightChild, v, w, m);
        } else {
            // The order first end, apex, second end runs counter-clockwise in the x-y plane, like
            // the strip mesh.
            indices_.Add(u.index);
            indices_.Add(w.index);
            indices_.Add(v.index);
        }
    }

private:
    int16_t* const* rows_;
    TAffineVectorList& vertices_;
    TIntegerList& indices_;
    TTexPointList& texCoords_;
};

}  // namespace

void TGLROAMPatch::BuildTessellatedMesh(TAffineVectorList& vertices, TIntegerList& indices,
                                        TTexPointList& texCoords) const {
    const int32_t p = patchSize_;
    vertices.Clear();
    texCoords.Clear();
    indices.Clear();
    // Fully split, the two trees have 2 p^2 leaves with three indices each. BuildMesh checks the
    // vertex capacity beforehand, which also limits p to sizes for which this product fits.
    indices.SetCapacity(6 * p * p);
    TMeshEmitter emitter(heightRows_, vertices, indices, texCoords);
    const auto c00 = emitter.AddVertex(0, 0);
    const auto cp0 = emitter.AddVertex(p, 0);
    const auto c0p = emitter.AddVertex(0, p);
    const auto cpp = emitter.AddVertex(p, p);
    // Without roots no triangles are emitted, and the mesh consists of the four corner vertices
    // alone.
    if (tlRoot_) emitter.Emit(tlRoot_, c0p, cp0, c00);
    if (brRoot_) emitter.Emit(brRoot_, cp0, c0p, cpp);
}

void TGLROAMPatch::ApplyOffsetAndTextureTransform(TAffineVectorList& vertices, TTexPointList& texCoords) const {
    vertices.Translate(vertexOffset_);
    texCoords.ScaleAndTranslate(TTexPoint{textureScale_.x, textureScale_.y},
                                TTexPoint{textureOffset_.x, textureOffset_.y});
}

int32_t TGLROAMPatch::MeshVertexCapacity(int32_t patchSize) {
    // The strip mesh has (p + 1)^2 vertices. A tessellation has its four
    // corners and one midpoint for every split node; split down to single
    // sample steps, the two trees have 2 p^2 leaves and 2 p^2 - 2 split nodes.
    // 2 (p + 1)^2 holds either.
    const int64_t side = int64_t{patchSize} + 1;
    // Computed in 64 bits because SetHeightData accepts sizes whose capacity exceeds int32_t:
    // 32768 gives 2,147,614,722 and is rejected here, while 16384 still fits.
    const int64_t capacity = 2 * side * side;
    if (patchSize < 0 || capacity > std::numeric_limits<int32_t>::max())
        throw Exception("A ROAM patch of size " + std::to_string(patchSize) +
                        " has more vertices than a list can hold");
    return static_cast<int32_t>(capacity);
}

void TGLROAMPatch::BuildMesh(TAffineVectorList& vertices, TIntegerList& indices, TTexPointList& texCoords) const {
    if (!heightRows_) throw Exception("TGLROAMPatch has no height tile");
    const int32_t room = MeshVertexCapacity(patchSize_);
    vertices.SetCapacity(room);
    texCoords.SetCapacity(room);
    if (highRes_) BuildStripMesh(vertices, indices, texCoords);
    else BuildTessellatedMesh(vertices, indices, texCoords);
    // The builders clear the lists and write plain grid coordinates, so the transformation is
    // applied exactly once per build.
    ApplyOffsetAndTextureTransform(vertices, texCoords);
}

void TGLROAMPatch::CheckRoomToDraw(const TAffineVectorList& vertices, const TTexPointList& texCoords) const {
    if (!heightRows_) throw Exception("TGLROAMPatch has no height tile");
    const int32_t room = MeshVertexCapacity(patchSize_);
    if (vertices.Capacity() < room || texCoords.Capacity() < room)
        throw Exception("TGLROAMPatch: the vertex lists have room for " +
                        std::to_string(std::min(vertices.Capacity(), texCoords.Capacity())) +
                        " entries; drawing a patch of size " + std::to_string(patchSize_) + " needs " +
                        std::to_string(room));
}

void TGLROAMPatch::Render(TAffineVectorList& vertices, TIntegerList& indices, TTexPointList& texCoords) {
    if (highRes_) {
        if (!listHandle_->IsAllocated()) {
            CheckRoomToDraw(vertices, texCoords);
            // The mesh is built before the handle is allocated, so an exception during the build
            // leaves no handle behind and the next call tries again.
            BuildMesh(vertices, indices, texCoords);
            listHandle_->AllocateHandle();
            glNewList(listHandle_->Handle(), GL_COMPILE);
            // OpenGL reads the arrays while compiling, so the list holds its own copy of the
            // vertices, offset included. Later calls replay it and leave the caller's lists
            // untouched.
            glDrawElements(GL_TRIANGLE_STRIP, indices.Count(), GL_UNSIGNED_INT, indices.List());
            glEndList();
            stripTriangleCount_ = indices.Count() - 2 * patchSize_;
        }
        glCallList(listHandle_->Handle());
        // Set on every call: a coarse frame in between has changed the count.
        triangleCount_ = stripTriangleCount_;
    } else {
        CheckRoomToDraw(vertices, texCoords);
        BuildMesh(vertices, indices, texCoords);
        const TGLExtensions& ext = GLExt();
        const bool lockArrays = ext.EXT_compiled_vertex_array;
        // Locking promises OpenGL that these vertices stay unchanged until the unlock, so nothing
        // may modify the list in between.
        if (lockArrays) ext.glLockArraysEXT(0, vertices.Count());
        glDrawElements(GL_TRIANGLES, indices.Count(), GL_UNSIGNED_INT, indices.List());
        if (lockArrays) ext.glUnlockArraysEXT();
        triangleCount_ = indices.Count() / 3;
    }
}
