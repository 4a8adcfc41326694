#pragma once
// One terrain tile turned into triangles: either the full-resolution grid,
// compiled once into a display list, or a coarse mesh refined every frame by
// real-time optimal adaptive meshing (two binary triangle trees per tile whose
// triangles split where their height error is large against their distance to
// the observer). Splits are forced across shared edges, so the meshes of a
// patch and of its neighbours always meet without cracks.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/VectorGeometry.h"
#include "scene/VectorLists.h"

class THeightData;
class TGLListHandle;

// One triangle of a binary triangle tree. The hypotenuse runs from the first
// end U to the second end V, the apex is W; the left leg is W-U, the right leg V-W.
struct TriangleNode {
    TriangleNode* Base = nullptr;            // neighbour across the hypotenuse
    TriangleNode* LeftNeighbour = nullptr;   // neighbour across the left leg
    TriangleNode* RightNeighbour = nullptr;  // neighbour across the right leg
    TriangleNode* LeftChild = nullptr;       // hypotenuse on this node's left leg; none for a leaf
    TriangleNode* RightChild = nullptr;      // hypotenuse on this node's right leg
};

// The triangle nodes of one renderer's patches, refilled every frame. Each
// renderer owns its own pool, so that drawing one terrain never touches the
// tessellation of another.
class TTriangleNodePool {
public:
    // Holds capacity nodes, none handed out; the storage is only reallocated
    // when the capacity changes. A negative capacity is rejected.
    void Reset(int32_t capacity);
    int32_t Capacity() const { return static_cast<int32_t>(nodes_.size()); }
    int32_t Count() const { return count_; }
    int32_t Free() const { return Capacity() - count_; }
    // The next free node with no links, or none when the pool is used up.
    TriangleNode* AllocNode();
    // Splits t into two children, splitting its neighbours as needed to keep
    // the mesh free of T-junctions. Fails (and changes nothing of t) when the
    // pool cannot supply the nodes. The nodes involved must be this pool's.
    bool Split(TriangleNode* t);

private:
    std::vector<TriangleNode> nodes_;
    int32_t count_ = 0;
};

// The distance measure tessellation compares errors with: for a grid point
// (x, y), an observer at (ox, oy) and a height term delta, with
// q = (x - ox)^2 + (y - oy)^2 + delta it is round(sqrt(q) + q / 100).
int32_t TessellationDistance(int32_t x, int32_t y, int64_t ox, int64_t oy, int64_t delta);

class TGLROAMPatch {
public:
    TGLROAMPatch();
    ~TGLROAMPatch();
    TGLROAMPatch(const TGLROAMPatch&) = delete;
    TGLROAMPatch& operator=(const TGLROAMPatch&) = delete;

    // Takes the samples of tile, which must hold Int16 samples and be
    // 2^k + 1 samples wide (k >= 1).
    void SetHeightData(THeightData* tile);
    THeightData* HeightData() const { return heightData_; }

    // Builds both error trees; precision must be at least 1.
    void ComputeVariance(int32_t precision);

    // Takes this frame's two root nodes from pool and forgets the neighbours.
    // Patches connected to each other must take their nodes from the same pool.
    void ResetTessellation(TTriangleNodePool& pool);
    void ConnectLowerX(TGLROAMPatch* other);
    void ConnectLowerY(TGLROAMPatch* other);

    // Refines the trees of a coarse patch for the current observer, with nodes
    // from the pool its roots came from.
    void Tessellate(TTriangleNodePool& pool);

    // Builds the mesh (full resolution or tessellated) into the lists and draws
    // it from their storage. OpenGL's arrays point at that storage from before
    // the mesh is built, so it must not move: the vertex and texture lists must
    // already have room for MeshVertexCapacity(PatchSize()) entries, or Render
    // throws Exception before touching them.
    void Render(TAffineVectorList& vertices, TIntegerList& indices, TTexPointList& texCoords);

    // The mesh Render draws for the current HighRes setting, built into the
    // lists without drawing, with offset and texture transformation applied.
    // Reserves the room the mesh needs in every list.
    void BuildMesh(TAffineVectorList& vertices, TIntegerList& indices, TTexPointList& texCoords) const;

    // The most vertices (and texture points) a mesh of a patch of this size can
    // hold. Throws Exception when that is beyond what a list can hold.
    static int32_t MeshVertexCapacity(int32_t patchSize);

    int32_t PatchSize() const { return patchSize_; }
    // The tile's lowest and highest sample, taken when the tile is set: with the
    // tile's square they bound everything the patch can draw.
    int16_t LowestSample() const { return lowestSample_; }
    int16_t HighestSample() const { return highestSample_; }
    int32_t VarianceBound() const { return varianceBound_; }
    const std::vector<uint32_t>& TLVariance() const { return tlVariance_; }
    const std::vector<uint32_t>& BRVariance() const { return brVariance_; }
    int32_t TriangleCount() const { return triangleCount_; }

    TriangleNode* TLRoot() const { return tlRoot_; }
    TriangleNode* BRRoot() const { return brRoot_; }

    const TAffineVector& VertexOffset() const { return vertexOffset_; }
    void SetVertexOffset(const TAffineVector& value) { vertexOffset_ = value; }
    const TAffineVector& TextureScale() const { return textureScale_; }
    void SetTextureScale(const TAffineVector& value) { textureScale_ = value; }
    const TAffineVector& TextureOffset() const { return textureOffset_; }
    void SetTextureOffset(const TAffineVector& value) { textureOffset_ = value; }
    const TAffineVector& ObserverPosition() const { return observerPosition_; }
    void SetObserverPosition(const TAffineVector& value) { observerPosition_ = value; }
    bool HighRes() const { return highRes_; }
    void SetHighRes(bool value) { highRes_ = value; }

    TGLROAMPatch* LowerXNeighbour() const { return lowerXNeighbour_; }
    TGLROAMPatch* UpperXNeighbour() const { return upperXNeighbour_; }
    TGLROAMPatch* LowerYNeighbour() const { return lowerYNeighbour_; }
    TGLROAMPatch* UpperYNeighbour() const { return upperYNeighbour_; }

private:
    void BuildStripMesh(TAffineVectorList& vertices, TIntegerList& indices, TTexPointList& texCoords) const;
    void BuildTessellatedMesh(TAffineVectorList& vertices, TIntegerList& indices, TTexPointList& texCoords) const;
    void ApplyOffsetAndTextureTransform(TAffineVectorList& vertices, TTexPointList& texCoords) const;
    void CheckRoomToDraw(const TAffineVectorList& vertices, const TTexPointList& texCoords) const;
    int32_t Sample(int32_t x, int32_t y) const;

    THeightData* heightData_ = nullptr;
    int16_t* const* heightRows_ = nullptr;
    TriangleNode* tlRoot_ = nullptr;
    TriangleNode* brRoot_ = nullptr;
    int32_t varianceBound_ = 0;
    std::vector<uint32_t> tlVariance_;
    std::vector<uint32_t> brVariance_;
    int32_t patchSize_ = 0;
    int16_t lowestSample_ = 0;
    int16_t highestSample_ = 0;
    int32_t triangleCount_ = 0;
    int32_t stripTriangleCount_ = 0;
    std::unique_ptr<TGLListHandle> listHandle_;
    TAffineVector vertexOffset_;
    TAffineVector textureScale_;
    TAffineVector textureOffset_;
    TAffineVector observerPosition_;
    TGLROAMPatch* lowerYNeighbour_ = nullptr;
    TGLROAMPatch* upperYNeighbour_ = nullptr;
    TGLROAMPatch* lowerXNeighbour_ = nullptr;
    TGLROAMPatch* upperXNeighbour_ = nullptr;
    bool highRes_ = false;
};
