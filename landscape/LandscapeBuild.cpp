/*
 * Turns settings, or the heights of a read heightmap, into a finished set of landscape maps. Both
 * public builders check their input first, then run a one-use pipeline on a copy of the caller's
 * random stream and write the copy back only on success. The pipeline keeps its results in one
 * shared map set: heights come first, then the optional land cover, which goes from normals
 * through light to textures. Step order matters, because later steps read the heights, ranges and
 * random state that earlier ones leave. A cancelled build yields no maps, while other exceptions
 * reach the caller.
 */
#include "landscape/LandscapeBuild.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <string>
#include <utility>

#include "base/Exceptions.h"
#include "landscape/LandscapeSteps.h"
#include "terrain/GLHeightData.h"
#include "terrain/GLTerrainRenderer.h"

namespace {

// The renderer's height scale grows with the map, so that bigger maps keep the
// relief's proportions: a map this many cells wide is drawn one height unit to
// one world unit.
constexpr double kUnitScaleMapSize = 128.0;

// Throws before any map is allocated. The depth test must come first, since the side is computed
// by shifting 1 by Depth.
void CheckSettings(const LandscapeSettings& settings, const tLandscapeBuildOptions& options) {
    if (settings.Depth < kMinLandscapeDepth || settings.Depth > kMaxLandscapeDepth) {
        throw Exception("Depth must lie in " + std::to_string(kMinLandscapeDepth) + " .. " +
                        std::to_string(kMaxLandscapeDepth) + ", not " + std::to_string(settings.Depth));
    }
    // The direction matters only when light is computed, so a zero vector passes while Lighting or
    // LandCover is off.
    if (settings.LandCover && settings.Lighting && !CanNormaliseLightDirection(settings.LightDirection)) {
        throw Exception(
            "The light direction cannot be normalised in single precision: its length is 0 or "
            "underflows or overflows; give one whose components lie between about 1e-19 and 1e19");
    }
    if (options.ThreadCount < 0)
        throw Exception("ThreadCount must not be negative, not " + std::to_string(options.ThreadCount));
    const int side = (1 << settings.Depth) + 1;
    // An empty primer is accepted: Run then starts from a cleared map. Depth 7, for example,
    // demands a primer of 129 cells a side.
    if (settings.PrimerLandscape && !options.Primer.Empty() && options.Primer.Side() != side) {
        throw Exception("The primer heights are " + std::to_string(options.Primer.Side()) + " x " +
                        std::to_string(options.Primer.Side()) + " cells, not " + std::to_string(side) + " x " +
                        std::to_string(side));
    }
}

// Runs the steps in order, timing each.
class tPipeline {
public:
    tPipeline(const LandscapeSettings& settings, const tLandscapeBuildOptions& options, tRandomStream& random,
              tBuildProgress& progress)
        : s_(settings), options_(options), random_(random), progress_(progress) {}

    tLandscapeMaps Run();
    // The land cover of a heightmap's heights.
    tLandscapeMaps RunOnHeightmap(const tHeightmap& heightmap);

private:
    // A stop request is noticed here, between steps, before the next one starts. A step that
    // throws leaves no entry in StepTimes.
    template <typename Step>
    void Timed(const char* name, Step&& step) {
        progress_.ThrowIfStopped();
        const auto start = std::chrono::steady_clock::now();
        step();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        maps_.StepTimes.push_back({name, took.count()});
    }
    // The settings hold sea values in height units; the relief steps compare them with heights in
    // map units.
    float SeaLevel() const { return s_.SeaLevel * kMapUnitsPerHeightUnit; }
    float SeaTransparency() const { return s_.SeaTransparency * kMapUnitsPerHeightUnit; }
    void SetUpMaps(int n);
    void BuildLandCover();

    const LandscapeSettings& s_;
    const tLandscapeBuildOptions& options_;
    tRandomStream& random_;
    tBuildProgress& progress_;
    tLandscapeMaps maps_;
};

// Needs n of at least 2. TileSize must be set before TilesPerSide, which divides by it. The
// vertical scale is n / 128, so a map of 256 cells gets 2 and one of 64 gets 0.5.
void tPipeline::SetUpMaps(int n) {
    maps_.Settings = s_;
    maps_.MapSize = n;
    maps_.Width = maps_.Height = n + 1;
    maps_.TileSize = LandscapeTileSize(n);
    maps_.TilesPerSide = n / maps_.TileSize;
    maps_.Scale = {1, 1, static_cast<float>(n / kUnitScaleMapSize)};
}

tLandscapeMaps tPipeline::RunOnHeightmap(const tHeightmap& heightmap) {
    SetUpMaps(heightmap.Side - 1);
    // Replaces the square's side with the size the file really held, so a caller can tell the
    // repeated border from the map's own samples.
    maps_.Width = heightmap.Width;
    maps_.Height = heightmap.Height;
    tMapOfSingle& heights = maps_.HeightMap;
    heights = tMapOfSingle(heightmap.Side, 0.0f);
    heights.Cells() = heightmap.Heights;
    // Dereferencing both iterators relies on the field not being empty, which the caller's check
    // of at least 3 samples a side ensures.
    const auto [lowest, highest] = std::minmax_element(heights.Cells().begin(), heights.Cells().end());
    maps_.MinHeight = *lowest;
    maps_.MaxHeight = *highest;
    maps_.HeightRange = maps_.MaxHeight - maps_.MinHeight;
    // Resuming from the stored state lets the default painting draw the same numbers as the
    // landscape the file was written from; without one, the seed decides.
    if (heightmap.LandCoverRandomState) {
        random_.SetState(*heightmap.LandCoverRandomState);
    } else {
        SeedRandom(random_, s_.Seed);
    }
    maps_.LandCoverRandomState = random_.State();
    if (s_.LandCover) BuildLandCover();
    // Timed looks for a stop only before a step, so this catches one requested during the last
    // step.
    progress_.ThrowIfStopped();
    return std::move(maps_);
}

tLandscapeMaps tPipeline::Run() {
    const int n = 1 << s_.Depth;
    SetUpMaps(n);
    tMapOfSingle& heights = maps_.HeightMap;

    progress_.StartTask("Landscape generation", 0);
    if (s_.PrimerLandscape && !options_.Primer.Empty()) {
        heights = options_.Primer;
    } else {
        // The generator receives a map filled with EmptyHeight here, or the primer's own values in
        // the other branch.
        Timed("ClearHeightMap", [&] { heights = tMapOfSingle(n + 1, EmptyHeight); });
    }
    Timed("BuildHeightField", [&] {
        GenerateFractalHeights(s_.Depth, s_.Seed, s_.Amplitude, heights, s_.Cyclic, s_.Roughness, maps_.MinHeight,
                               maps_.MaxHeight, random_);
        maps_.HeightRange = maps_.MaxHeight - maps_.MinHeight;
    });
    // Taken after the fractal has filled in the range and before erosion changes the heights.
    const tReliefRange relief{maps_.MinHeight, maps_.MaxHeight, maps_.HeightRange};
    if (s_.ErosionByRain) {
        Timed("ErodeByRain", [&] {
            ErodeByRain(heights, s_.Cyclic, relief, SeaLevel(), s_.RainErosionRate, s_.RainDepositRate, progress_);
        });
    }
    if (s_.ErosionByLife)
        Timed("ErodeByLife", [&] { ErodeByLife(heights, s_.Cyclic, s_.LifeCentreWeight, progress_); });
    if (s_.ErosionBySea) Timed("ErodeBySea", [&] { ErodeBySea(heights, SeaLevel(), s_.SeaErosionBand, progress_); });
    if (s_.Terraces)
        Timed("BuildTerraces", [&] { BuildTerraces(heights, maps_.MaxHeight, SeaLevel(), s_.TerraceCount); });
    if (s_.Sea) Timed("BuildSea", [&] { BuildSea(heights, SeaLevel(), SeaTransparency()); });
    // Runs after the steps that alter heights, as an edge copied earlier could stop matching once
    // they changed it.
    if (s_.Cyclic) Timed("CopyCyclicEdges", [&] { CopyCyclicEdges(heights); });
    // Recorded even when no land cover is built. None of the steps since the fractal is given the
    // stream, so switching erosion on or off does not shift the painting's draws.
    maps_.LandCoverRandomState = random_.State();
    if (s_.LandCover) BuildLandCover();
    progress_.ThrowIfStopped();
    return std::move(maps_);
}

void tPipeline::BuildLandCover() {
    const int threads = options_.ThreadCount;
    const tMapOfSingle& heights = maps_.HeightMap;
    tMapOfVector normals;
    Timed("BuildNormalMap", [&] { normals = BuildNormalMap(heights, s_.Cyclic, maps_.Scale, threads, progress_); });
    // Each map goes as soon as its last reader is done: the normals after the
    // light of the cells unless they are kept or a handler of the textures
    // may read them; the light map after the textures.
    const bool releaseNormals = !s_.KeepNormals && !options_.DrawTexture;
    // The light map is held by rows: the smoothing and the painting run
    // along them.
    tMapOfSingle lightMap;
    tLightMapLayout layout = tLightMapLayout::ByColumns;
    if (s_.Lighting) {
        Timed("BuildLightMap", [&] {
            if (s_.TextureScale < 1) throw Exception("TextureScale must be at least 1 for the light map");
            tMapOfSingle cellLight = DiffuseLight(normals, s_.LightDirection, threads, progress_);
            // Dropped before the light is spread to texels, so the two large maps need not be in
            // memory together.
            if (releaseNormals) normals = tMapOfVector();
            // A shadow darkens a cell's whole block, and a ray starts only
            // from a lit cell: cast over the cells, before their light is
            // spread.
            if (s_.Shadows) {
                CastShadows(cellLight, heights, s_.Cyclic, s_.LightDirection, maps_.Scale, 1, threads, progress_);
            }
            layout = tLightMapLayout::ByRows;
            lightMap = SpreadCellLight(cellLight, s_.TextureScale, threads, layout);
            cellLight = tMapOfSingle();
            if (s_.LightSmoothing) SmoothLightMap(lightMap, s_.TextureScale, threads, progress_, layout);
        });
    } else {
        if (releaseNormals) normals = tMapOfVector();
        Timed("FillLightMap", [&] { lightMap = FillLightMap(maps_.MapSize, s_.TextureScale); });
    }
    Timed("BuildTextures", [&] {
        tLandCoverInput input;
        input.Heights = &heights;
        input.Cyclic = s_.Cyclic;
        // Null only after an early release, which happens only without a DrawTexture handler;
        // PaintLandCover insists on normals just when there is one.
        input.Normals = normals.Empty() ? nullptr : &normals;
        input.LightMap = &lightMap;
        input.LightMapLayout = layout;
        input.TileSize = maps_.TileSize;
        input.TextureScale = s_.TextureScale;
        input.LightColor = s_.LightColor;
        input.AmbientLight = s_.AmbientLight;
        // Passed in height units, unlike the relief steps' SeaLevel(), because the default texel
        // colour does the conversion itself.
        input.SeaLevel = s_.SeaLevel;
        input.DrawTexture = options_.DrawTexture;
        input.TextureFinished = options_.TextureFinished;
        input.KeepTextures = options_.KeepTextures;
        input.Threads = threads;
        maps_.Textures = PaintLandCover(input, random_, progress_);
    });
    if (s_.KeepNormals) maps_.NormalMap = std::move(normals);
    if (options_.KeepLightMap) {
        // A kept light map is handed out by columns whichever branch made it, so only the lit one
        // needs turning. This must wait until painting has read it by rows.
        if (layout == tLightMapLayout::ByRows) Transpose(lightMap);
        maps_.LightMap = std::move(lightMap);
    }
}

}  // namespace

int LandscapeTileSize(int n) {
    // The largest power of two not above n - 1 (Trunc of its base-2 logarithm, taken exactly).
    const int wanted = n > 32 ? 32 : 1 << (std::bit_width(static_cast<unsigned>(n - 1)) - 1);
    return TGLTerrainRenderer::TileSizeFor(wanted);
}

LandscapeSettings HeightmapLandscapeSettings(LandscapeSettings settings, int side) {
    // Side 129 gives 128, which has eight bits, hence Depth 7. The relief flags are cleared so
    // that the settings stored with the maps match what was run.
    settings.Depth = std::bit_width(static_cast<unsigned>(side - 1)) - 1;
    settings.PrimerLandscape = false;
    settings.ErosionByRain = false;
    settings.ErosionByLife = false;
    settings.ErosionBySea = false;
    settings.Terraces = false;
    settings.Sea = false;
    return settings;
}

std::optional<tLandscapeMaps> BuildHeightmapLandscape(const tHeightmap& heightmap, const LandscapeSettings& settings,
                                                      tRandomStream& random, const tBuildHook& hook,
                                                      const tLandscapeBuildOptions& options) {
    const int side = heightmap.Side;
    // A power of two shares no bits with the number below it: side 129 gives 128 & 127 = 0, while
    // side 100 gives 99 & 98 = 98. Side 1 would pass that test, so small sides are refused first.
    if (side < 3 || ((side - 1) & (side - 2)) != 0 || heightmap.Heights.size() != static_cast<size_t>(side) * side ||
        heightmap.Width < 1 || heightmap.Width > side || heightmap.Height < 1 || heightmap.Height > side)
        throw Exception("The heightmap is not a square of 2^n + 1 samples a side holding its own map");
    const LandscapeSettings build = HeightmapLandscapeSettings(settings, side);
    CheckSettings(build, options);
    tRandomStream stream = random;
    tBuildProgress progress(hook, options.Stop);
    try {
        tLandscapeMaps maps = tPipeline(build, options, stream, progress).RunOnHeightmap(heightmap);
        // Reached only on success, so a cancelled or failed build leaves the caller's stream where
        // it was.
        random = stream;
        return maps;
    } catch (const tBuildCancelled&) {
        return std::nullopt;
    }
}

std::optional<tLandscapeMaps> BuildLandscape(const LandscapeSettings& settings, tRandomStream& random,
                                             const tBuildHook& hook, const tLandscapeBuildOptions& options) {
    CheckSettings(settings, options);
    tRandomStream stream = random;
    tBuildProgress progress(hook, options.Stop);
    try {
        tLandscapeMaps maps = tPipeline(settings, options, stream, progress).Run();
        random = stream;
        return maps;
    } catch (const tBuildCancelled&) {
        // Only a cancellation becomes an empty result. Textures already passed to TextureFinished
        // by then are not taken back.
        return std::nullopt;
    }
}
