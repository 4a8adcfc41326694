#pragma once
// The scene object that shows the terrain of a height-data source. Every frame
// it walks the tiles within view range of the camera, keeps them (and one ROAM
// patch per tile) in its own table across frames, skips tiles outside the view
// volume, draws near tiles at full resolution and far ones as tessellated
// meshes that meet without cracks, and gives back the tiles it no longer needs.
// The tile grid lies in the object's local x-y plane; heights run along local z.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/VectorGeometry.h"
#include "scene/GLSceneObject.h"
#include "scene/VectorLists.h"

class THeightData;
class THeightDataSource;
class TGLMaterialLibrary;
class TGLROAMPatch;
class TTriangleNodePool;

// The area and measures one frame of drawing works with, in local units.
struct TTerrainFrame {
    TAffineVector observer;  // camera position
    TAffineVector eye;       // camera position snapped to the centre of its tile
    float tileRadius = 0;    // radius of the sphere that bounds any tile
    float halfDiag = 0;      // half the diagonal of a tile (x-y only)
    float range = 0;         // half the side of the square walked around eye
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    float texFactor = 0;     // texture units per sample step
    float qualityDist = -1;  // tiles nearer than this are drawn at full resolution
    int32_t lag = 0;         // tessellated patches drawn this far behind the walk
};

// How Draw decides that a tile cannot be seen.
enum class TTileCulling : uint8_t {
    // The box of the tile's square between its lowest and highest sample: a
    // tile is skipped when the box lies outside the view volume.
    TileExtent,
    // Only the sphere that holds a tile of any heights of the 16-bit range. It
    // rejects little; kept as the reference the tighter box is measured against.
    BoundingSphere,
};

class TGLTerrainRenderer : public TGLSceneObject {
public:
    static constexpr int kTableSize = 1024;

    using TGetTerrainBoundsEvent = std::function<void(float& l, float& t, float& r, float& b)>;
    using TPatchPostRenderEvent = std::function<void(TGLTerrainRenderer* sender, TRenderContextInfo& rci,
                                                     const std::vector<TGLROAMPatch*>& patches)>;
    using THeightDataPostRenderEvent = std::function<void(TGLTerrainRenderer* sender, TRenderContextInfo& rci,
                                                          const std::vector<THeightData*>& heightDatas)>;

    TGLTerrainRenderer();
    ~TGLTerrainRenderer() override;

    // Published properties.
    THeightDataSource* HeightDataSource() const { return heightDataSource_; }
    void SetHeightDataSource(THeightDataSource* value);
    int32_t TileSize() const { return tileSize_; }
    // The tile size the renderer holds when asked for value: the smallest
    // power of two from 8 up that is at least value.
    static int32_t TileSizeFor(int32_t value) {
        int32_t size = 8;
        while (size < value) size *= 2;
        return size;
    }
    void SetTileSize(int32_t value);
    float TilesPerTexture() const { return tilesPerTexture_; }
    void SetTilesPerTexture(float value);
    // The library the tiles' materials are taken from; the object's own material refers to it too.
    void SetMaterialLibrary(TGLMaterialLibrary* value);
    float QualityDistance() const { return qualityDistance_; }
    void SetQualityDistance(float value) { qualityDistance_ = value; }
    int32_t MaxCLODTriangles() const { return maxCLODTriangles_; }
    // Capacity of the triangle node pool; a negative value is rejected.
    void SetMaxCLODTriangles(int32_t value);
    // The nodes of this renderer's tessellated patches, refilled by every Draw.
    const TTriangleNodePool& NodePool() const { return *nodePool_; }
    TTileCulling TileCulling() const { return tileCulling_; }
    void SetTileCulling(TTileCulling value) { tileCulling_ = value; }
    int32_t CLODPrecision() const { return clodPrecision_; }
    // At least 1.
    void SetCLODPrecision(int32_t value);

    // Lets the owner restrict the area drawn (local units; l and r bound x, b and t bound y).
    TGetTerrainBoundsEvent OnGetTerrainBounds;
    // Called after the terrain is drawn with every patch used this frame.
    TPatchPostRenderEvent OnPatchPostRender;
    // Called after the terrain is drawn with every tile looked up for drawing this frame.
    THeightDataPostRenderEvent OnHeightDataPostRender;

    // Triangles of the last frame of the world: 0 when it drew none (no
    // height data source, the terrain hidden, or a frame that failed before
    // its first patch).
    int32_t TrianglesDrawn() const { return trianglesDrawn_; }
    float InverseTileSize() const { return invTileSize_; }

    // Height of the surface under a world point, above the local x-y plane, in the parent's units.
    virtual float HeightAt(const TVector& point) const;
    virtual void OnTileDestroyed(THeightData* tile);

    // Marches along the ray (world coordinates, y up) until it meets the ground.
    bool RayIntersect(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint = nullptr,
                      TVector* intersectNormal = nullptr);
    // Draws the tiles around the camera of rci.
    void Draw(TRenderContextInfo& rci) override;
    // Frees the OpenGL handles, and with them every patch and tile held.
    void BeginFrame() override;
    void DestroyHandles() override;

    // The frame Draw would walk for the camera of rci (bounds handler included).
    TTerrainFrame ComputeFrame(const TRenderContextInfo& rci) const;

    // Gives back every held tile.
    void ReleaseAllTiles();

    // Bucket of a tile position in the tile table.
    static int32_t TableHash(int32_t left, int32_t top);
    // Origin of the tile holding a local grid position.
    int32_t TileOrigin(float position) const;
    // The held tile at (left, top); with allocate, requested from the source when not held.
    THeightData* TableTile(int32_t left, int32_t top, bool allocate);
    // Number of tiles held.
    int32_t HeldTileCount() const;

private:
    using TTileList = std::vector<THeightData*>;

    TTerrainFrame ComputeFrameArea(const TRenderContextInfo& rci) const;
    void ApplyTerrainBounds(TTerrainFrame& frame) const;
    void DrawTiles(TRenderContextInfo& rci, TTerrainFrame& frame, std::vector<TGLROAMPatch*>* patchList,
                   std::vector<THeightData*>* heightDataList);
    TGLROAMPatch* PatchForTile(const TAffineVector& tilePos, const TAffineVector& observer, float texFactor,
                               THeightData*& tile);
    // True when nothing the patch at tilePos draws can be inside the view volume.
    bool IsPatchOutsideView(const TGLROAMPatch& patch, const TAffineVector& tilePos, const TMatrix& world,
                            const TRenderContextClippingInfo& clipping) const;
    // Draws a patch with its tile's material and counts its triangles.
    void RenderPatch(TGLROAMPatch* patch, TRenderContextInfo& rci);
    void ApplyTileMaterial(const std::string& name, TRenderContextInfo& rci);
    void ReleaseUnusedTiles();
    void ReleaseTableTiles(bool freePatches);
    void WatchSource();
    void UnwatchSource();
    static void FreePatch(THeightData* tile);

    THeightDataSource* heightDataSource_ = nullptr;
    int32_t tileSize_ = 16;
    float invTileSize_ = 0.0625f;
    float tilesPerTexture_ = 1.0f;
    float qualityDistance_ = 0;
    int32_t maxCLODTriangles_ = 65536;
    int32_t clodPrecision_ = 100;
    TTileCulling tileCulling_ = TTileCulling::TileExtent;
    int32_t trianglesDrawn_ = 0;

    std::unique_ptr<TTriangleNodePool> nodePool_;
    std::unique_ptr<TAffineVectorList> vertices_;
    std::unique_ptr<TTexPointList> texCoords_;
    std::unique_ptr<TIntegerList> indices_;
    std::array<TTileList, kTableSize> tileTable_;
    // Every tile whose OnDestroy points here: the held ones and those given
    // back but not yet destroyed by their source.
    std::unordered_set<THeightData*> hookedTiles_;
    enum class TAppliedMaterial { Own, Library, None };
    std::string currentMaterialName_;
    TAppliedMaterial appliedMaterial_ = TAppliedMaterial::Own;
};
