/*
 * Turns a built landscape into one glTF mesh and node per drawn tile, gathered in a new scene.
 * AddLandscape works in two passes: it first copies the samples of all tiles into one grid, then
 * has a patch build each drawn tile's strip and converts that to world positions, normals, texture
 * coordinates and a triangle list. The normals come from the shared grid, so the first pass must
 * be complete before the second begins. The renderer has to be placed beforehand, since its matrix
 * fixes the positions, the normals and the winding. Materials and the report's counts are kept by
 * one builder for the whole export.
 */
#include "tools/gltf_export/LandscapeGltf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>

#include "base/Exceptions.h"
#include "landscape/GLRandomHDS.h"
#include "scene/GLMaterial.h"
#include "terrain/GLHeightData.h"
#include "terrain/GLROAMPatch.h"
#include "terrain/GLTerrainRenderer.h"
#include "tools/landscape_tool/LandCoverExport.h"

namespace {

// Double precision for the normal arithmetic; the results are narrowed to float only when a normal
// is handed out.
struct Axis {
    double x, y, z;
};

Axis Cross(const Axis& a, const Axis& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Axis& a, const Axis& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Row i of the matrix is where a step of one along local axis i leads in the world, scale
// included. The fourth component is dropped, and the translation is not needed for directions.
Axis Row(const TMatrix& m, int i) { return {m[i].x, m[i].y, m[i].z}; }

// The samples of every tile in one grid of the map's extent, so that the
// normals of a tile's border see the neighbouring tile's samples.
class SampleGrid {
public:
    // side counts samples, not cells. The cast comes before the multiplication so that the product
    // is formed in size_t and not in int.
    explicit SampleGrid(int side) : side_(side), samples_(static_cast<std::size_t>(side) * side, 0) {}
    int Side() const { return side_; }
    // There is no range check, so x and y must lie in 0 .. Side() - 1. A second Put to the same
    // place overwrites the first, which happens along the borders that tiles share.
    void Put(int x, int y, int16_t value) { samples_[static_cast<std::size_t>(y) * side_ + x] = value; }
    double At(int x, int y) const { return samples_[static_cast<std::size_t>(y) * side_ + x]; }

private:
    int side_;
    std::vector<int16_t> samples_;
};

// Normals of the drawn surface in world coordinates. A local step (dx, dy,
// dz) moves dx*m0 + dy*m1 + dz*m2 in the world, so the cross product of the
// two tangents reduces to three fixed vectors weighted by the height steps.
class NormalMaker {
public:
    // The grid is kept by reference: it must outlive this object and be filled before At is
    // called.
    NormalMaker(const TMatrix& world, const SampleGrid& grid, double heightScale)
        : grid_(grid), heightScale_(heightScale) {
        const Axis m0 = Row(world, 0), m1 = Row(world, 1), m2 = Row(world, 2);
        // The tangents are ex*m0 + dhx*m2 and ey*m1 + dhy*m2. Their cross product is ex*ey*(m0 x
        // m1) + ex*dhy*(m0 x m2) + dhx*ey*(m2 x m1); the fourth term holds m2 x m2, which is zero.
        flat_ = Cross(m0, m1);
        alongY_ = Cross(m0, m2);
        alongX_ = Cross(m2, m1);
        // Normals point to the side the heights rise to.
        if (Dot(flat_, m2) < 0) {
            // All three vectors change sign together, because they are terms of one sum. Turning
            // only flat_ would make slopes lean the wrong way.
            flat_ = {-flat_.x, -flat_.y, -flat_.z};
            alongY_ = {-alongY_.x, -alongY_.y, -alongY_.z};
            alongX_ = {-alongX_.x, -alongX_.y, -alongX_.z};
        }
    }

    // Takes the height differences across the neighbours on both sides, or on one side at the
    // map's edge, where ex or ey is 1 instead of 2. With unit axes m0 = x, m1 = y, m2 = z and
    // scaled differences dhx = 4, dhy = 0 inside the map, a = 4, b = 0 and c = 8, so n = (-8, 0,
    // 4): a slope of 2 along x.
    TAffineVector At(int x, int y, int& standIns) const {
        const int last = grid_.Side() - 1;
        const int x0 = x > 0 ? x - 1 : x, x1 = x < last ? x + 1 : x;
        const int y0 = y > 0 ? y - 1 : y, y1 = y < last ? y + 1 : y;
        const double ex = x1 - x0, ey = y1 - y0;
        const double dhx = (grid_.At(x1, y) - grid_.At(x0, y)) * heightScale_;
        const double dhy = (grid_.At(x, y1) - grid_.At(x, y0)) * heightScale_;
        const double a = ex * ey, b = ex * dhy, c = dhx * ey;
        const TAffineVector n{static_cast<float>(a * flat_.x + b * alongY_.x + c * alongX_.x),
                              static_cast<float>(a * flat_.y + b * alongY_.y + c * alongX_.y),
                              static_cast<float>(a * flat_.z + b * alongY_.z + c * alongX_.z)};
        const TAffineVector up{static_cast<float>(flat_.x), static_cast<float>(flat_.y), static_cast<float>(flat_.z)};
        // The flat direction is made a unit vector with a counter of its own, so that standIns
        // counts just the samples' normals and not the fallback prepared for them.
        int ignored = 0;
        return UnitNormalOr(n, UnitNormalOr(up, {0, 1, 0}, ignored), standIns);
    }

private:
    const SampleGrid& grid_;
    double heightScale_;
    Axis flat_, alongY_, alongX_;
};

// A triangle strip with degenerate joins as a triangle list, each triangle
// wound as the strip draws it.
std::vector<uint32_t> StripToTriangles(const TIntegerList& strip, bool reverse) {
    std::vector<uint32_t> triangles;
    // An upper bound: a strip of n indices yields at most n - 2 triangles.
    triangles.reserve(static_cast<std::size_t>(strip.Count()) * 3);
    const int* s = strip.List();
    for (int i = 0; i + 2 < strip.Count(); ++i) {
        int a = s[i], b = s[i + 1];
        const int c = s[i + 2];
        // Degenerate triangles are dropped, but i still counts them. The parity test below depends
        // on the position in the strip, so the winding stays right after a join.
        if (a == b || b == c || a == c) continue;
        // The strip 0 1 2 3 gives (0, 1, 2) and (2, 1, 3); with reverse it gives (1, 0, 2) and (1,
        // 2, 3).
        if ((i % 2 == 1) != reverse) std::swap(a, b);
        triangles.insert(triangles.end(),
                         {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)});
    }
    return triangles;
}

// Makes the materials of one export and remembers their indices, so that tiles naming the same
// material share it. It keeps references to the document and the options, which must outlive it.
class LandscapeBuilder {
public:
    LandscapeBuilder(GltfDocument& document, TGLMaterialLibrary* library, const LandscapeGltfOptions& options)
        : document_(document), library_(library), options_(options) {}

    int MaterialFor(const std::string& tileMaterial);
    GltfExportReport& Report() { return report_; }

private:
    int GroundMaterial();
    GltfDocument& document_;
    TGLMaterialLibrary* library_;
    const LandscapeGltfOptions& options_;
    GltfExportReport report_;
    std::map<std::string, int> materials_;
    // Negative until the ground material is made.
    int groundMaterial_ = -1;
};

// Made at the first tile that needs it, so a landscape whose tiles all have pictures of their own
// does not embed the ground picture.
int LandscapeBuilder::GroundMaterial() {
    if (groundMaterial_ >= 0) return groundMaterial_;
    tinygltf::Material material;
    material.name = options_.GroundMaterialName;
    material.pbrMetallicRoughness.metallicFactor = 0;
    material.pbrMetallicRoughness.roughnessFactor = 1;
    if (!options_.GroundPicture.empty()) {
        const std::string mimeType = EmbeddableMimeType(options_.GroundPicture);
        // A ground picture, when given, must be of a kind that can be embedded as it is; the
        // caller has to see to that. No picture at all is allowed and leaves the material
        // untextured.
        VELDT_ASSERT(!mimeType.empty());
        material.pbrMetallicRoughness.baseColorTexture.index = document_.AddTexture(
            document_.AddEmbeddedImage(options_.GroundPicture, mimeType, options_.GroundPictureName));
        ++report_.PicturesEmbedded;
    }
    document_.Model().materials.push_back(std::move(material));
    groundMaterial_ = static_cast<int>(document_.Model().materials.size()) - 1;
    return groundMaterial_;
}

// Falls back to the ground material when the tile names no material or the ground's own, when
// there is no library, or when the library has no such material or no picture for it. Only
// materials made here enter the map; a fallback is looked up again for the next tile.
int LandscapeBuilder::MaterialFor(const std::string& tileMaterial) {
    if (tileMaterial.empty() || tileMaterial == options_.GroundMaterialName || !library_) return GroundMaterial();
    if (const auto found = materials_.find(tileMaterial); found != materials_.end()) return found->second;
    TGLLibMaterial* libMaterial = library_->LibMaterialByName(tileMaterial);
    if (!libMaterial || !libMaterial->Material().Texture().Image().HasPicture()) return GroundMaterial();
    tinygltf::Material material;
    material.name = tileMaterial;
    material.pbrMetallicRoughness.metallicFactor = 0;
    material.pbrMetallicRoughness.roughnessFactor = 1;
    // Each tile's own picture covers just that tile: clamped, as the program draws it.
    material.pbrMetallicRoughness.baseColorTexture.index = document_.AddTexture(
        document_.AddEmbeddedImage(EncodeBitmapPng(libMaterial->Material().Texture().Image().Bitmap()), "image/png",
                                   tileMaterial),
        /*clampToEdge=*/true);
    ++report_.PicturesEmbedded;
    document_.Model().materials.push_back(std::move(material));
    const int index = static_cast<int>(document_.Model().materials.size()) - 1;
    materials_[tileMaterial] = index;
    return index;
}

// The renderer's placement of a tile's patch (as it draws the tile).
void SetUpPatch(TGLROAMPatch& patch, THeightData& tile, const TAffineVector& tilePos, float texFactor) {
    patch.SetHeightData(&tile);
    patch.SetVertexOffset(tilePos);
    switch (tile.TexCoordMode()) {
        case TTexCoordMode::Continuous:
            // The coordinates follow the place on the map, so the ground texture runs on across
            // tile borders. With tiles of 16 cells and 2 tiles per texture, texFactor is 1/32 and
            // the tile at Left 16 starts at S = 0.5.
            patch.SetTextureScale(AffineVectorMake(texFactor, -texFactor, texFactor));
            patch.SetTextureOffset(AffineVectorMake(static_cast<float>(tile.Left() * static_cast<double>(texFactor)),
                                                    static_cast<float>(1 - tile.Top() * static_cast<double>(texFactor)),
                                                    0));
            break;
        case TTexCoordMode::PerTile:
            // Left and Top play no part here: tiles with equal scale and offset get equal
            // coordinates, which lets AddLandscape share one accessor among them.
            patch.SetTextureScale(
                AffineVectorMake(texFactor * tile.TexCoordScale().S, -texFactor * tile.TexCoordScale().T, texFactor));
            patch.SetTextureOffset(AffineVectorMake(tile.TexCoordOffset().S, 1 + tile.TexCoordOffset().T, 0));
            break;
    }
    patch.SetHighRes(true);
}

}  // namespace

void PlaceTerrainAsProgram(TGLTerrainRenderer& renderer) {
    renderer.SetUp(0, 0, 1);
    renderer.SetDirection(0, 1, 0);
}

GltfExportReport AddLandscape(GltfDocument& document, const tGLFractalHDS& landscape, TGLTerrainRenderer& renderer,
                              TGLMaterialLibrary* library, const LandscapeGltfOptions& options) {
    const int tileSize = renderer.TileSize();
    const int tiles = landscape.TilesPerSide();
    if (tiles < 1) throw Exception("The landscape has no tiles to export");
    // Gives the tiles back on return and on a throw alike. The pointers in tileData are good only
    // until then. It releases all the renderer's tiles, including any that were held before the
    // call.
    struct GiveBack {
        TGLTerrainRenderer& renderer;
        ~GiveBack() { renderer.ReleaseAllTiles(); }
    } giveBack{renderer};

    // A map that does not tile is drawn up to its own edge (a heightmap
    // extended to the square): the tiles past it are left out.
    const tLandscapeMaps& maps = landscape.Maps();
    // n samples span n - 1 cells, rounded up to whole tiles: 100 samples with tiles of 16 cells
    // give (99 + 15) / 16 = 7. A cyclic map, or one with fewer than 2 samples, is drawn over all
    // tiles.
    auto drawnTiles = [&](int samples) {
        if (maps.Settings.Cyclic || samples < 2) return tiles;
        return std::min(tiles, (samples - 1 + tileSize - 1) / tileSize);
    };
    const int tilesX = drawnTiles(maps.Width), tilesY = drawnTiles(maps.Height);

    // Every tile first: the normals along a tile's border need its neighbours.
    std::vector<THeightData*> tileData;
    // Neighbouring tiles share their border samples, hence one extra per side and not one per
    // tile: 4 tiles of 16 cells need 65.
    SampleGrid grid(tiles * tileSize + 1);
    for (int b = 0; b < tiles; ++b) {
        for (int a = 0; a < tiles; ++a) {
            // Tiles past the drawn edge are fetched too, because the normals on the last drawn
            // border look at samples beyond it.
            THeightData* tile = renderer.TableTile(a * tileSize, b * tileSize, true);
            if (tile->State() == THeightDataState::Empty) throw Exception("The landscape has no data for a tile");
            // The loops below read rows and columns 0 to tileSize inclusive, so a smaller tile or
            // one without 16-bit rows would be read out of bounds.
            if (tile->Size() != tileSize + 1 || !tile->Int16Rows())
                throw Exception("A tile of the landscape is not of the renderer's tile size");
            int16_t* const* rows = tile->Int16Rows();
            for (int y = 0; y <= tileSize; ++y)
                for (int x = 0; x <= tileSize; ++x) grid.Put(a * tileSize + x, b * tileSize + y, rows[y][x]);
            if (a < tilesX && b < tilesY) tileData.push_back(tile);
        }
    }

    // The renderer draws local (x, y, sample / kMapUnitsPerHeightUnit), its
    // tile grid shifted by half a tile, through its own transformation.
    const TMatrix world = renderer.LocalToWorldMatrix();
    const float half = 0.5f * static_cast<float>(tileSize);
    const float texFactor = 1 / (static_cast<float>(tileSize) * renderer.TilesPerTexture());
    const Axis m0 = Row(world, 0), m1 = Row(world, 1), m2 = Row(world, 2);
    // A negative determinant means the placement mirrors the terrain, which turns the triangles
    // round, so the strip is then unrolled reversed. Rows (-1, 0, 0), (0, 0, 1), (0, 1, 0) give
    // +1: not mirrored.
    const bool mirrored = Dot(Cross(m0, m1), m2) < 0;
    LandscapeBuilder builder(document, library, options);
    NormalMaker normals(world, grid, 1.0 / kMapUnitsPerHeightUnit);
    tinygltf::Model& model = document.Model();
    tinygltf::Scene scene;
    scene.name = "Landscape";

    // Positions, normals and texture coordinates of every tile's samples.
    const std::size_t tileVertices = static_cast<std::size_t>(tileSize + 1) * static_cast<std::size_t>(tileSize + 1);
    // 32 bytes a vertex are 12 for the position, 12 for the normal and 8 for the texture
    // coordinates. The second term is one shared index list: two triangles a cell, four bytes an
    // index.
    document.ReserveBuffer(tileData.size() * tileVertices * 32 + tileVertices * 6 * 4);
    TAffineVectorList vertices;
    TIntegerList strip;
    TTexPointList texCoords;
    // The tiles share one strip (and so one index accessor): its triangles
    // are made again only when a tile's strip differs from the one before.
    std::vector<int> lastStrip;
    std::size_t lastVertexCount = 0;
    int indices = -1;
    // So do their texture coordinates where each tile's picture spans just
    // that tile (land cover); over the shared ground texture they differ.
    std::vector<float> lastSt;
    int texCoords0 = -1;
    std::vector<TAffineVector> positions, unitNormals;
    std::vector<float> st;
    for (THeightData* tile : tileData) {
        const int a = tile->Left() / tileSize, b = tile->Top() / tileSize;
        const TAffineVector tilePos =
            AffineVectorMake(static_cast<float>(tile->Left()) + half, static_cast<float>(tile->Top()) + half, 0);
        TGLROAMPatch patch;
        SetUpPatch(patch, *tile, tilePos, texFactor);
        patch.BuildMesh(vertices, strip, texCoords);

        positions.clear();
        unitNormals.clear();
        st.clear();
        positions.reserve(static_cast<std::size_t>(vertices.Count()));
        unitNormals.reserve(static_cast<std::size_t>(vertices.Count()));
        st.reserve(static_cast<std::size_t>(vertices.Count()) * 2);
        for (int i = 0; i < vertices.Count(); ++i) {
            const TAffineVector v = vertices.List()[i];
            const TAffineVector local{v.x - half, v.y - half, v.z / static_cast<float>(kMapUnitsPerHeightUnit)};
            positions.push_back(VectorTransform(local, world));
            // Taking off the patch's offset leaves the sample's place in the tile. With tiles of
            // 16 at Left 32, tilePos.x is 40, so v.x = 43 is sample 3 and gx is 35.
            const int gx = static_cast<int>(v.x - tilePos.x) + tile->Left();
            const int gy = static_cast<int>(v.y - tilePos.y) + tile->Top();
            // A border sample is worked out once for each tile that holds it, with the same
            // result, so no seam shows in the shading.
            unitNormals.push_back(normals.At(gx, gy, builder.Report().StandInNormals));
            // OpenGL's t runs up from the picture's bottom row; glTF's v down from its top row.
            st.push_back(texCoords.List()[i].S);
            st.push_back(1 - texCoords.List()[i].T);
        }
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.attributes["POSITION"] = document.AddVec3(positions, true);
        primitive.attributes["NORMAL"] = document.AddVec3(unitNormals, true);
        if (texCoords0 < 0 || st != lastSt) {
            texCoords0 = document.AddVec2(st, true);
            lastSt = st;
        }
        primitive.attributes["TEXCOORD_0"] = texCoords0;
        const std::span<const int> tileStrip(strip.List(), static_cast<std::size_t>(strip.Count()));
        // The vertex count is compared as well, since the shared accessor was made for that count.
        // mirrored is the same for all tiles and needs no comparison.
        if (indices < 0 || lastVertexCount != positions.size() || !std::ranges::equal(tileStrip, lastStrip)) {
            indices = document.AddIndices(StripToTriangles(strip, mirrored), positions.size());
            lastStrip.assign(tileStrip.begin(), tileStrip.end());
            lastVertexCount = positions.size();
        }
        primitive.indices = indices;
        primitive.material = builder.MaterialFor(tile->MaterialName());

        tinygltf::Mesh mesh;
        mesh.name = "Tile_" + std::to_string(a) + "_" + std::to_string(b);
        mesh.primitives.push_back(std::move(primitive));
        model.meshes.push_back(std::move(mesh));
        tinygltf::Node node;
        // The mesh has been moved into the model, so its name is read back from there.
        node.name = model.meshes.back().name;
        node.mesh = static_cast<int>(model.meshes.size()) - 1;
        model.nodes.push_back(std::move(node));
        scene.nodes.push_back(static_cast<int>(model.nodes.size()) - 1);
    }
    model.scenes.push_back(std::move(scene));
    // The scene just added becomes the default, also when the document already held others.
    model.defaultScene = static_cast<int>(model.scenes.size()) - 1;
    return builder.Report();
}
