#include "terrain/GLTerrainRenderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Exceptions.h"
#include "base/Rounding.h"
#include "scene/GLExtensions.h"
#include "terrain/GLHeightData.h"
#include "terrain/GLROAMPatch.h"

namespace {

constexpr int32_t kMaxTileSize = 32768;

// How far a 16-bit sample reaches above or below 0, in height units.
constexpr double kSampleReach = 32768.0 / kMapUnitsPerHeightUnit;

// Rounds a value that selects tiles or counts them. Values beyond 2^22 tiles
// are rejected: there single-precision positions could no longer step from
// tile to tile.
int32_t RoundTileIndex(double value, const char* what) {
    if (!std::isfinite(value) || std::fabs(value) > 4194304.0)
        throw Exception(std::string("TGLTerrainRenderer: ") + what + " out of range (" + std::to_string(value) + ")");
    return RoundToInt(value);
}

// The index of the tile that holds position value (in tiles): a position on
// a tile's edge lies in the tile that starts there.
int32_t FloorTileIndex(double value, const char* what) { return RoundTileIndex(std::floor(value), what); }

// The client-array and matrix state of one frame, undone also when drawing fails.
class TTerrainGLState {
public:
    TTerrainGLState(int32_t tileSize, const TAffineVectorList& vertices, const TTexPointList& texCoords) {
        glPushMatrix();
        glScalef(1, 1, 1.0f / kMapUnitsPerHeightUnit);
        glTranslatef(-0.5f * static_cast<float>(tileSize), -0.5f * static_cast<float>(tileSize), 0);
        glEnableClientState(GL_VERTEX_ARRAY);
        texCoordMapping_.EnableTexCoordArray();
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, vertices.List());
        texCoordMapping_.TexCoordPointer(2, GL_FLOAT, 0, texCoords.List());
    }
    // Disables the arrays (the matrix stays pushed until PopMatrix).
    void DisableArrays() {
        if (!arraysEnabled_) return;
        arraysEnabled_ = false;
        glDisableClientState(GL_VERTEX_ARRAY);
        texCoordMapping_.DisableTexCoordArray();
    }
    void PopMatrix() {
        if (!matrixPushed_) return;
        matrixPushed_ = false;
        glPopMatrix();
    }
    ~TTerrainGLState() {
        DisableArrays();
        PopMatrix();
    }
    TTerrainGLState(const TTerrainGLState&) = delete;
    TTerrainGLState& operator=(const TTerrainGLState&) = delete;

private:
    // The tiles' coordinates feed texture units 0 and 1 alike (unit 0 alone
    // without multitexturing).
    const TMultiTexCoordMapping texCoordMapping_{TMultiTexCoordMapping::Dual};
    bool arraysEnabled_ = true;
    bool matrixPushed_ = true;
};

}  // namespace

TGLTerrainRenderer::TGLTerrainRenderer()
    : nodePool_(std::make_unique<TTriangleNodePool>()),
      vertices_(std::make_unique<TAffineVectorList>()),
      texCoords_(std::make_unique<TTexPointList>()),
      indices_(std::make_unique<TIntegerList>()) {
    SetObjectStyle(ObjectStyle() | osDirectDraw);
}

TGLTerrainRenderer::~TGLTerrainRenderer() {
    ReleaseAllTiles();
    // Tiles given back earlier still call back here when their source frees
    // them; this renderer is gone by then.
    for (THeightData* tile : hookedTiles_) {
        tile->OnDestroy = nullptr;
        FreePatch(tile);
    }
    hookedTiles_.clear();
    UnwatchSource();
}

// ---------------------------------------------------------------------------
// Properties

void TGLTerrainRenderer::SetHeightDataSource(THeightDataSource* value) {
    if (value == heightDataSource_) return;
    if (heightDataSource_) {
        UnwatchSource();
        ReleaseAllTiles();
        try {
            heightDataSource_->Clear();
        } catch (...) {
            // The old source stays linked (and watched) when another user keeps it from clearing.
            WatchSource();
            throw;
        }
    }
    heightDataSource_ = value;
    WatchSource();
    NotifyGeometryChanged();
}

void TGLTerrainRenderer::WatchSource() {
    if (!heightDataSource_) return;
    heightDataSource_->FreeNotification(this, [this](THeightDataSource* sender) {
        if (sender != heightDataSource_) return;
        // The source frees its tiles itself; their OnDestroy frees the patches.
        ReleaseAllTiles();
        heightDataSource_ = nullptr;
        NotifyGeometryChanged();
    });
}

void TGLTerrainRenderer::UnwatchSource() {
    if (heightDataSource_) heightDataSource_->RemoveFreeNotification(this);
}

void TGLTerrainRenderer::SetTileSize(int32_t value) {
    if (value == tileSize_) return;
    if (value > kMaxTileSize)
        throw Exception("Invalid TileSize " + std::to_string(value) + ": at most " + std::to_string(kMaxTileSize));
    const int32_t size = TileSizeFor(value);
    tileSize_ = size;
    invTileSize_ = 1.0f / static_cast<float>(size);
    ReleaseAllTiles();
    NotifyGeometryChanged();
}

void TGLTerrainRenderer::SetTilesPerTexture(float value) {
    if (value == tilesPerTexture_) return;
    tilesPerTexture_ = value;
    NotifyGeometryChanged();
}

void TGLTerrainRenderer::SetMaterialLibrary(TGLMaterialLibrary* value) {
    if (value == MaterialLibrary()) return;
    TGLSceneObject::SetMaterialLibrary(value);
    NotifyGeometryChanged();
}

void TGLTerrainRenderer::SetMaxCLODTriangles(int32_t value) {
    if (value < 0) throw Exception("Invalid MaxCLODTriangles " + std::to_string(value) + ": must not be negative");
    maxCLODTriangles_ = value;
}

void TGLTerrainRenderer::SetCLODPrecision(int32_t value) {
    if (value == clodPrecision_) return;
    if (value < 1) throw Exception("Invalid CLODPrecision " + std::to_string(value) + ": must be at least 1");
    clodPrecision_ = value;
    // Patches of tiles given back but still cached were made with the old
    // precision too; they are rebuilt when their tile is taken again.
    for (THeightData* tile : hookedTiles_) FreePatch(tile);
    ReleaseTableTiles(false);
}

// ---------------------------------------------------------------------------
// Tile table

int32_t TGLTerrainRenderer::TableHash(int32_t left, int32_t top) {
    const uint32_t l = static_cast<uint32_t>(left);
    const uint32_t t = static_cast<uint32_t>(top);
    return static_cast<int32_t>((l + (l >> 6) + (l >> 12) + 2 * t + (t >> 5) + (t >> 11)) & (kTableSize - 1));
}

int32_t TGLTerrainRenderer::TileOrigin(float position) const {
    return RoundTileIndex(static_cast<double>(position * invTileSize_) - 0.5, "tile position") * tileSize_;
}

THeightData* TGLTerrainRenderer::TableTile(int32_t left, int32_t top, bool allocate) {
    TTileList& bucket = tileTable_[static_cast<size_t>(TableHash(left, top))];
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
        if ((*it)->Left() == left && (*it)->Top() == top) return *it;
    if (!allocate) return nullptr;
    if (!heightDataSource_) throw Exception("TGLTerrainRenderer has no HeightDataSource");

    THeightData* tile = heightDataSource_->Request(left, top, tileSize_ + 1, THeightSampleType::Int16);
    tile->AddUse();
    tile->OnDestroy = [this](THeightData* sender) { OnTileDestroyed(sender); };
    hookedTiles_.insert(tile);
    if (tile->State() != THeightDataState::Empty) tile->SetSampleType(THeightSampleType::Int16);
    bucket.push_back(tile);
    return tile;
}

int32_t TGLTerrainRenderer::HeldTileCount() const {
    size_t count = 0;
    for (const TTileList& bucket : tileTable_) count += bucket.size();
    return static_cast<int32_t>(count);
}

void TGLTerrainRenderer::FreePatch(THeightData* tile) {
    delete tile->AttachedObject();
    tile->SetAttachedObject(nullptr);
}

void TGLTerrainRenderer::OnTileDestroyed(THeightData* tile) {
    FreePatch(tile);
    hookedTiles_.erase(tile);
    TTileList& bucket = tileTable_[static_cast<size_t>(TableHash(tile->Left(), tile->Top()))];
    bucket.erase(std::remove(bucket.begin(), bucket.end(), tile), bucket.end());
}

void TGLTerrainRenderer::ReleaseTableTiles(bool freePatches) {
    for (TTileList& bucket : tileTable_) {
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) {
            THeightData* tile = *it;
            tile->OnDestroy = nullptr;
            hookedTiles_.erase(tile);
            // Nothing would free the patch once the hook is gone.
            if (freePatches) FreePatch(tile);
            tile->Release();
        }
        bucket.clear();
    }
}

void TGLTerrainRenderer::ReleaseAllTiles() { ReleaseTableTiles(true); }

void TGLTerrainRenderer::ReleaseUnusedTiles() {
    for (TTileList& bucket : tileTable_) {
        for (size_t i = bucket.size(); i-- > 0;) {
            THeightData* tile = bucket[i];
            if (tile->Marker() != 0) continue;
            bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(i));
            // OnDestroy stays set: the patch is freed when the source evicts
            // the tile, or reused if the tile is taken back first.
            tile->Release();
        }
    }
}

void TGLTerrainRenderer::DestroyHandles() {
    TGLSceneObject::DestroyHandles();
    ReleaseAllTiles();
    if (heightDataSource_) heightDataSource_->Clear();
}

// ---------------------------------------------------------------------------
// Drawing

TGLROAMPatch* TGLTerrainRenderer::PatchForTile(const TAffineVector& tilePos, const TAffineVector& observer,
                                               float texFactor, THeightData*& tile) {
    const int32_t left = TileOrigin(tilePos.x);
    const int32_t top = TileOrigin(tilePos.y);
    tile = TableTile(left, top, true);
    tile->SetMarker(1);
    if (tile->State() == THeightDataState::Empty) return nullptr;

    TGLROAMPatch* patch = tile->AttachedObject();
    if (!patch) {
        auto created = std::make_unique<TGLROAMPatch>();
        created->SetHeightData(tile);
        created->SetVertexOffset(tilePos);
        switch (tile->TexCoordMode()) {
            case TTexCoordMode::Continuous:
                created->SetTextureScale(AffineVectorMake(texFactor, -texFactor, texFactor));
                created->SetTextureOffset(AffineVectorMake(static_cast<float>(left * static_cast<double>(texFactor)),
                                                           static_cast<float>(1 - top * static_cast<double>(texFactor)),
                                                           0));
                break;
            case TTexCoordMode::PerTile:
                created->SetTextureScale(AffineVectorMake(texFactor * tile->TexCoordScale().S,
                                                          -texFactor * tile->TexCoordScale().T, texFactor));
                created->SetTextureOffset(AffineVectorMake(tile->TexCoordOffset().S, 1 + tile->TexCoordOffset().T, 0));
                break;
            default: VELDT_ASSERT(false);
        }
        created->ComputeVariance(clodPrecision_);
        patch = created.release();
        tile->SetAttachedObject(patch);
    }
    patch->SetObserverPosition(observer - tilePos);
    patch->ResetTessellation(*nodePool_);
    return patch;
}

bool TGLTerrainRenderer::IsPatchOutsideView(const TGLROAMPatch& patch, const TAffineVector& tilePos,
                                            const TMatrix& world, const TRenderContextClippingInfo& clipping) const {
    // The patch draws local (tilePos.x + gx - half, tilePos.y + gy - half,
    // sample in height units) for 0 <= gx, gy <= TileSize: its box, taken to the world
    // with the object's whole transformation (its Scale included).
    const double half = tileSize_ * 0.5;
    const double xs[2] = {tilePos.x - half, tilePos.x + half};
    const double ys[2] = {tilePos.y - half, tilePos.y + half};
    const double zs[2] = {static_cast<double>(patch.LowestSample()) / kMapUnitsPerHeightUnit,
                          static_cast<double>(patch.HighestSample()) / kMapUnitsPerHeightUnit};
    std::array<std::array<double, 3>, 8> corners;
    double magnitude = 0;
    for (int k = 0; k < 8; ++k) {
        const double x = xs[k & 1], y = ys[(k >> 1) & 1], z = zs[k >> 2];
        for (int j = 0; j < 3; ++j) {
            corners[static_cast<size_t>(k)][static_cast<size_t>(j)] =
                x * world[0][j] + y * world[1][j] + z * world[2][j] + world[3][j];
            magnitude = std::max(magnitude, std::fabs(corners[static_cast<size_t>(k)][static_cast<size_t>(j)]));
        }
    }
    // The planes and OpenGL's own clipping are worked out in single precision:
    // a box that only grazes a plane counts as inside.
    const double margin = 1e-3 + 1e-4 * magnitude;
    const TFrustum& f = clipping.frustum;
    for (const TVector* plane : {&f.pLeft, &f.pTop, &f.pRight, &f.pBottom, &f.pNear, &f.pFar}) {
        bool allOutside = true;
        for (const auto& c : corners) {
            if (plane->x * c[0] + plane->y * c[1] + plane->z * c[2] + plane->w >= -margin) {
                allOutside = false;
                break;
            }
        }
        if (allOutside) return true;
    }
    return false;
}

void TGLTerrainRenderer::ApplyTileMaterial(const std::string& name, TRenderContextInfo& rci) {
    TGLMaterialLibrary* library = MaterialLibrary();
    if (!library || name == currentMaterialName_) return;
    switch (appliedMaterial_) {
        case TAppliedMaterial::Library:
            while (library->UnApplyMaterial(rci)) {
            }
            break;
        case TAppliedMaterial::Own:
            while (Material().UnApply(rci)) {
            }
            break;
        case TAppliedMaterial::None: break;
    }
    if (name.empty()) {
        Material().Apply(rci);
        appliedMaterial_ = TAppliedMaterial::Own;
    } else {
        // A name the library does not know applies nothing.
        appliedMaterial_ = library->ApplyMaterial(name, rci) ? TAppliedMaterial::Library : TAppliedMaterial::None;
    }
    currentMaterialName_ = name;
}

TTerrainFrame TGLTerrainRenderer::ComputeFrameArea(const TRenderContextInfo& rci) const {
    TTerrainFrame frame;
    const float tileSize = static_cast<float>(tileSize_);
    const TVector eye = VectorTransform(rci.cameraPosition, WorldToLocalMatrix());
    frame.observer = AffineVectorMake(eye);
    frame.eye = frame.observer;
    frame.eye.x = static_cast<float>(RoundTileIndex(frame.eye.x * invTileSize_ - 0.5, "camera position")) * tileSize +
                  tileSize * 0.5f;
    frame.eye.y = static_cast<float>(RoundTileIndex(frame.eye.y * invTileSize_ - 0.5, "camera position")) * tileSize +
                  tileSize * 0.5f;

    const TVector& scale = Scale();
    const double halfX = tileSize_ * 0.5 * scale.x;
    const double halfY = tileSize_ * 0.5 * scale.y;
    const double halfDiagSq = halfX * halfX + halfY * halfY;
    const double heightSpan = kSampleReach * scale.z;
    frame.tileRadius = static_cast<float>(std::sqrt(heightSpan * heightSpan + halfDiagSq) * 1.3);
    frame.halfDiag = static_cast<float>(std::sqrt(halfDiagSq));

    const double viewRange = (static_cast<double>(rci.rcci.farClippingDistance) + frame.halfDiag) / scale.x;
    const float range = static_cast<float>(RoundTileIndex(viewRange * invTileSize_ + 1, "view range")) * tileSize;
    frame.range = range;
    frame.minX = frame.eye.x - range;
    frame.maxX = frame.eye.x + range;
    frame.minY = frame.eye.y - range;
    frame.maxY = frame.eye.y + range;
    // A texture span that is not a positive number (TilesPerTexture 0, say)
    // would make every texture coordinate infinite: one texture per tile then.
    const float textureSpan = tileSize * tilesPerTexture_;
    frame.texFactor = textureSpan > 0 && std::isfinite(1 / textureSpan) ? 1 / textureSpan : 1 / tileSize;
    frame.qualityDist = qualityDistance_ > 0 ? qualityDistance_ + frame.tileRadius * 0.5f : -1;
    frame.lag = RoundToInt(2 * range / tileSize) + 2;
    return frame;
}

void TGLTerrainRenderer::ApplyTerrainBounds(TTerrainFrame& frame) const {
    const float tileSize = static_cast<float>(tileSize_);
    if (OnGetTerrainBounds) {
        float l = frame.minX, t = frame.maxY, r = frame.maxX, b = frame.minY;
        OnGetTerrainBounds(l, t, r, b);
        // The centres of the tile that holds the near bounds and of the last
        // tile that ends at or before the far ones. Bounds on tile edges stay
        // there: rounding half to even moved every odd one a tile off, and a
        // map of one tile drew none.
        l = static_cast<float>(FloorTileIndex(l / tileSize, "terrain bounds")) * tileSize + tileSize * 0.5f;
        t = static_cast<float>(FloorTileIndex(t / tileSize, "terrain bounds")) * tileSize - tileSize * 0.5f;
        r = static_cast<float>(FloorTileIndex(r / tileSize, "terrain bounds")) * tileSize - tileSize * 0.5f;
        b = static_cast<float>(FloorTileIndex(b / tileSize, "terrain bounds")) * tileSize + tileSize * 0.5f;
        frame.maxX = std::min(frame.maxX, r);
        frame.maxY = std::min(frame.maxY, t);
        frame.minX = std::max(frame.minX, l);
        frame.minY = std::max(frame.minY, b);
    }
}

TTerrainFrame TGLTerrainRenderer::ComputeFrame(const TRenderContextInfo& rci) const {
    TTerrainFrame frame = ComputeFrameArea(rci);
    ApplyTerrainBounds(frame);
    return frame;
}

void TGLTerrainRenderer::BeginFrame() {
    // A frame that does not draw the terrain (hidden, say) counts nothing.
    trianglesDrawn_ = 0;
    TGLSceneObject::BeginFrame();
}

void TGLTerrainRenderer::Draw(TRenderContextInfo& rci) {
    // The count is this frame's, also when it draws nothing or fails.
    trianglesDrawn_ = 0;
    if (!heightDataSource_) return;
    currentMaterialName_.clear();
    appliedMaterial_ = TAppliedMaterial::Own;
    TTerrainFrame frame = ComputeFrameArea(rci);

    nodePool_->Reset(maxCLODTriangles_);
    // Room for the mesh of any patch, so that the storage the arrays are bound to stays put.
    const int32_t room = TGLROAMPatch::MeshVertexCapacity(tileSize_);
    vertices_->Clear();
    texCoords_->Clear();
    vertices_->SetCapacity(room);
    texCoords_->SetCapacity(room);

    std::unique_ptr<std::vector<TGLROAMPatch*>> patchList;
    std::unique_ptr<std::vector<THeightData*>> heightDataList;
    if (OnPatchPostRender) patchList = std::make_unique<std::vector<TGLROAMPatch*>>();
    if (OnHeightDataPostRender) heightDataList = std::make_unique<std::vector<THeightData*>>();
    {
        TTerrainGLState glState(tileSize_, *vertices_, *texCoords_);
        try {
            DrawTiles(rci, frame, patchList.get(), heightDataList.get());
        } catch (...) {
            ApplyTileMaterial("", rci);
            throw;
        }
        glState.DisableArrays();
        ApplyTileMaterial("", rci);
        if (patchList) OnPatchPostRender(this, rci, *patchList);
        if (heightDataList) OnHeightDataPostRender(this, rci, *heightDataList);
    }
    ReleaseUnusedTiles();
    heightDataSource_->TrimCache();
    vertices_->Clear();
    texCoords_->Clear();
    indices_->Clear();
}

void TGLTerrainRenderer::DrawTiles(TRenderContextInfo& rci, TTerrainFrame& frame, std::vector<TGLROAMPatch*>* patchList,
                                   std::vector<THeightData*>* heightDataList) {
    std::vector<TGLROAMPatch*> previousRow, currentRow;

    for (TTileList& bucket : tileTable_)
        for (THeightData* tile : bucket) tile->SetMarker(0);

    const TMatrix world = LocalToWorldMatrix();
    const float tileSize = static_cast<float>(tileSize_);
    ApplyTerrainBounds(frame);

    // Patches whose box is outside the view are still tessellated and linked
    // with their neighbours, exactly as when they are drawn, so that the
    // splits they force on the patches that are seen stay the same.
    struct TDeferred {
        TGLROAMPatch* patch;
        bool visible;
    };
    std::vector<TDeferred> deferredPatches;
    for (float y = frame.minY; y <= frame.maxY; y += tileSize) {
        TGLROAMPatch* prev = nullptr;
        currentRow.clear();
        int i = 0;
        for (float x = frame.minX; x <= frame.maxX; x += tileSize, ++i) {
            const TAffineVector tilePos = AffineVectorMake(x, y, 0);
            const TVector absPos = VectorTransform(PointMake(tilePos), world);
            TGLROAMPatch* patch = nullptr;
            bool visible = false;
            if (IsSphereOutsideView(absPos, frame.tileRadius, rci.rcci)) {
                // Held though not drawn, so that it need not be prepared again.
                TableTile(TileOrigin(tilePos.x), TileOrigin(tilePos.y), true)->SetMarker(1);
            } else {
                THeightData* tile = nullptr;
                patch = PatchForTile(tilePos, frame.observer, frame.texFactor, tile);
                visible = !patch || tileCulling_ == TTileCulling::BoundingSphere ||
                          !IsPatchOutsideView(*patch, tilePos, world, rci.rcci);
                if (visible && heightDataList) heightDataList->push_back(tile);
            }
            if (!patch) {
                // A gap: nothing to connect the next patches to.
                currentRow.push_back(nullptr);
                prev = nullptr;
                continue;
            }
            patch->SetHighRes(VectorLength(absPos - rci.rcci.origin) < frame.qualityDist);
            if (prev) patch->ConnectLowerX(prev);
            if (i < static_cast<int>(previousRow.size()) && previousRow[static_cast<size_t>(i)])
                patch->ConnectLowerY(previousRow[static_cast<size_t>(i)]);
            prev = patch;
            currentRow.push_back(patch);
            if (!patch->HighRes()) deferredPatches.push_back({patch, visible});
            else if (visible) RenderPatch(patch, rci);
            if (visible && patchList) patchList->push_back(patch);
        }
        std::swap(previousRow, currentRow);
    }

    // A coarse patch is drawn only once the patches up to a row beyond it are
    // tessellated: their splits can still split its triangles across the shared edges.
    const int32_t count = static_cast<int32_t>(deferredPatches.size());
    for (int32_t k = 0; k < count + frame.lag; ++k) {
        if (k < count) deferredPatches[static_cast<size_t>(k)].patch->Tessellate(*nodePool_);
        if (k >= frame.lag && deferredPatches[static_cast<size_t>(k - frame.lag)].visible)
            RenderPatch(deferredPatches[static_cast<size_t>(k - frame.lag)].patch, rci);
    }
}

void TGLTerrainRenderer::RenderPatch(TGLROAMPatch* patch, TRenderContextInfo& rci) {
    ApplyTileMaterial(patch->HeightData()->MaterialName(), rci);
    patch->Render(*vertices_, *indices_, *texCoords_);
    trianglesDrawn_ += patch->TriangleCount();
}

// ---------------------------------------------------------------------------
// Height queries

float TGLTerrainRenderer::HeightAt(const TVector& point) const {
    if (!heightDataSource_) return 0;
    const TVector local = WorldToLocal(point);
    const float h = heightDataSource_->HeightAt(local.x, local.y, tileSize_ + 1);
    return h * Scale().z / kMapUnitsPerHeightUnit;
}

bool TGLTerrainRenderer::RayIntersect(const TVector& rayStart, const TVector& rayVector, TVector* intersectPoint,
                                      TVector* intersectNormal) {
    if (!heightDataSource_) return false;
    TVector dir = VectorNormalize(rayVector);
    dir.w = 0;
    float step = 100;
    float dist = 100;
    // The marching rules depend on the side of the ground the ray starts on.
    const bool startAbove = HeightAt(rayStart) < rayStart.y;

    bool hit = false;
    TVector p;
    for (int sample = 0; sample < 101; ++sample) {
        p = rayStart + dir * dist;
        const float h = HeightAt(p);
        if (std::fabs(h - p.y) < 0.001f) {
            hit = true;
            break;
        }
        if (startAbove) {
            if (h < p.y) dist += step;
            if (h - p.y > 0) {
                step *= 0.5f;
                dist -= step;
            }
        } else if (h > p.y) {
            dist += step;
        }
    }
    if (!hit) return false;

    if (intersectPoint) *intersectPoint = p;
    if (intersectNormal) {
        TVector qx = VectorMake(p.x - 0.1f, 0, p.z, 0);
        qx.y = HeightAt(qx);
        TVector qz = VectorMake(p.x, 0, p.z - 0.1f, 0);
        qz.y = HeightAt(qz);
        TVector normal = VectorNormalize(VectorCrossProduct(p - qx, qz - p));
        normal.w = 0;
        *intersectNormal = normal;
    }
    return true;
}
