#include "tools/model_tool/ModelGltfExport.h"

#include <filesystem>

#include "animation/GLActor.h"
#include "base/FileWriting.h"
#include "tools/gltf_export/ModelGltf.h"

namespace {

// The skin the program would pair with the model: a picture of the model's
// name beside it.
std::filesystem::path SkinBeside(const std::filesystem::path& model) {
    for (const char* extension : {".jpg", ".jpeg", ".png", ".bmp", ".tga", ".pcx"}) {
        std::filesystem::path candidate = model;
        candidate.replace_extension(extension);
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return {};
}

}  // namespace

void CheckGltfOutput(const std::string& path) {
    ContainerForPath(path);
    CheckOutputPath(path);
}

OrderedJson ExportModelGltf(const TGLBaseMesh& mesh, TGLMaterialLibrary& library, const ModelToolOptions& options) {
    const std::filesystem::path model = options.file;
    ModelGltfOptions gltfOptions;
    gltfOptions.Name = model.stem().string();
    gltfOptions.IntervalMs = options.intervalMs;
    gltfOptions.Skin = options.skin.empty() ? SkinBeside(model) : std::filesystem::path(options.skin);
    gltfOptions.TextureFolder = model.parent_path();
    const auto* actor = dynamic_cast<const TGLActor*>(&mesh);

    GltfDocument document;
    const GltfExportReport exported =
        AddModel(document, mesh, &library, actor ? &actor->Animations() : nullptr, gltfOptions);
    document.WriteTo(options.gltf);

    OrderedJson report;
    report["file"] = options.gltf;
    report["meshes"] = document.Model().meshes.size();
    report["animations"] = document.Model().animations.size();
    report["stand_in_normals"] = exported.StandInNormals;
    report["notes"] = exported.Notes;
    return report;
}
