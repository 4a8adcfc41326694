// Model loading against Assimp's importer, and the morph-target blend against
// a plain blend of two float arrays, each pair in the same run.
//
// Loading: every file of the outside corpus with a listed extension (MD2,
// 3DS, glTF), read from memory by both (Assimp: no post-processing; a .gltf
// file's buffers and pictures beside it are read by both from their files). Assimp reads one frame of
// an MD2 file, we read all of them, so each load also reports its time per
// frame. Report ratios, e.g. Assimp/<file> over Ours/<file>. 3DS files are
// also read by Assimp with its smooth-normal step (AssimpSmooth/<file>).
//
// Blend: TMorphableMeshObject::Lerp over the vertices and normals of a
// mesh object against out[i] = a[i] + (b[i] - a[i]) * t over the same six
// floats per vertex; both report time per vertex.

#include <benchmark/benchmark.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "models/GLVectorFileObjects.h"

namespace {

// The corpus, by extension. Another format's folder is one more line.
struct CorpusFolder {
    const char* extension;  // lower case, without the dot
    const char* folder;
    // Also against Assimp with its smooth-normal step: our 3DS reader builds
    // normals from the smoothing groups, Assimp without post-processing does not.
    bool withSmoothNormals = false;
    // Files in the folders below it too (each glTF model has a folder of its own).
    bool recursive = false;
};
const CorpusFolder kCorpus[] = {
    {"md2", "/usr/share/assimp/models/MD2"},
    {"3ds", "/usr/share/assimp/models/3DS", true},
    {"glb", "/usr/share/assimp/models/glTF2", false, true},
    {"gltf", "/usr/share/assimp/models/glTF2", false, true},
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int FrameCountOf(const TGLBaseMesh& mesh) {
    const int frames = std::max(mesh.MeshObjects().MorphTargetCount(), mesh.Skeleton().FrameCount());
    return frames > 0 ? frames : 1;
}

void OurLoad(benchmark::State& state, const std::string& bytes, const std::string& name) {
    TGLFreeForm mesh;
    for (auto _ : state) {
        std::istringstream stream(bytes);
        mesh.LoadFromStream(name, stream);
        benchmark::DoNotOptimize(mesh.MeshObjects().Count());
    }
    state.counters["frames"] = FrameCountOf(mesh);
    state.counters["per_frame"] = benchmark::Counter(
        FrameCountOf(mesh), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void AssimpLoad(benchmark::State& state, const std::string& bytes, const std::string& extension, unsigned steps) {
    Assimp::Importer importer;
    int frames = 0;
    for (auto _ : state) {
        const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), steps, extension.c_str());
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            return;
        }
        frames = 1;  // one key frame per import
        benchmark::DoNotOptimize(scene->mNumMeshes);
    }
    state.counters["frames"] = frames;
    state.counters["per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RegisterCorpus() {
    for (const CorpusFolder& corpus : kCorpus) {
        if (!std::filesystem::is_directory(corpus.folder)) continue;
        std::vector<std::filesystem::path> files;
        const auto consider = [&](const std::filesystem::path& path) {
            std::string extension = path.extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (extension == std::string(".") + corpus.extension) files.push_back(path);
        };
        if (corpus.recursive) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus.folder))
                consider(entry.path());
        } else {
            for (const auto& entry : std::filesystem::directory_iterator(corpus.folder)) consider(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            const std::string bytes = ReadFile(path);
            const std::string name = path.filename().string();
            // Read under its full name, so that a glTF file finds the files beside it.
            benchmark::RegisterBenchmark(("Ours/" + name).c_str(), OurLoad, bytes, path.string())
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("Assimp/" + name).c_str(), AssimpLoad, bytes, std::string(corpus.extension),
                                         0u)
                ->Unit(benchmark::kMicrosecond);
            if (corpus.withSmoothNormals)
                benchmark::RegisterBenchmark(("AssimpSmooth/" + name).c_str(), AssimpLoad, bytes,
                                             std::string(corpus.extension), unsigned{aiProcess_GenSmoothNormals})
                    ->Unit(benchmark::kMicrosecond);
        }
    }
}

// A mesh object with two targets of n vertices and unit normals.
TMorphableMeshObject& BlendFixture(TMeshObjectList& list, int n) {
    auto& object = list.Add<TMorphableMeshObject>();
    for (int t = 0; t < 2; ++t) {
        TMeshMorphTarget& target = object.MorphTargets().Add();
        for (int i = 0; i < n; ++i) {
            const float a = 0.001f * static_cast<float>(i) + static_cast<float>(t);
            target.Vertices().Add(a, 2 * a, -a);
            target.Normals().Add(VectorNormalize(AffineVectorMake(std::sin(a), std::cos(a), 0.5f)));
        }
    }
    return object;
}

void BM_Lerp(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TMeshObjectList list(nullptr);
    TMorphableMeshObject& object = BlendFixture(list, n);
    float factor = 0.25f;
    for (auto _ : state) {
        object.Lerp(0, 1, factor);
        benchmark::ClobberMemory();
        factor = factor == 0.25f ? 0.75f : 0.25f;
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_vertex"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlainBlend(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::size_t count = static_cast<std::size_t>(n) * 6;  // vertex and normal
    std::vector<float> a(count), b(count), out(count);
    for (std::size_t i = 0; i < count; ++i) {
        a[i] = 0.001f * static_cast<float>(i);
        b[i] = a[i] + 1;
    }
    float factor = 0.25f;
    for (auto _ : state) {
        const float* pa = a.data();
        const float* pb = b.data();
        float* po = out.data();
        for (std::size_t i = 0; i < count; ++i) po[i] = pa[i] + (pb[i] - pa[i]) * factor;
        benchmark::ClobberMemory();
        factor = factor == 0.25f ? 0.75f : 0.25f;
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["per_vertex"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 500 vertices: a character model's size (sydney.md2 has 523); 50000: beyond the caches.
BENCHMARK(BM_Lerp)->Arg(500)->Arg(50000);
BENCHMARK(BM_PlainBlend)->Arg(500)->Arg(50000);

}  // namespace

int main(int argc, char** argv) {
    RegisterCorpus();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
