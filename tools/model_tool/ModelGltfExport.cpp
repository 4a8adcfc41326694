/*
 * Writes a loaded mesh as glTF and describes the result as JSON. CheckGltfOutput is the early test
 * of the output path; ExportModelGltf then settles the skin, lets AddModel fill a GltfDocument,
 * writes it, and builds both the messages and the report from the same export result. The skin
 * comes from the option if given, else, for an MD2 file, from a search beside the model.
 */
#include "tools/model_tool/ModelGltfExport.h"

#include <filesystem>
#include <iostream>

#include "animation/GLActor.h"
#include "base/FileWriting.h"
#include "base/PrintableText.h"
#include "game/SkinLookup.h"
#include "models/FileMD2.h"
#include "models/GLFileMD2.h"
#include "scene/DataFile.h"
#include "tools/gltf_export/ModelGltf.h"

namespace {

bool IsMD2(const std::filesystem::path& model) {
    try {
        // Formats are told apart by the address of their class object, and only the file's name is
        // passed in. A name whose lookup throws counts as not MD2.
        return &FormatForFileName(model.string()) == &TGLMD2VectorFile::StaticClass();
    } catch (const std::exception&) {
        return false;
    }
}

// The skin names inside an MD2 file, empty ones left out.
std::vector<std::string> SkinNamesInside(const std::filesystem::path& model) {
    std::vector<std::string> names = TFileMD2::ReadSkinNames(*CreateFileStream(model.string()));
    std::erase(names, std::string());
    return names;
}

}  // namespace

void CheckGltfOutput(const std::string& path) {
    // Called for the exception it throws on a wrong ending; the result is not used here.
    ContainerForPath(path);
    CheckOutputPath(path);
}

OrderedJson ExportModelGltf(const TGLBaseMesh& mesh, TGLMaterialLibrary& library, const ModelToolOptions& options) {
    const std::filesystem::path model = options.file;
    ModelGltfOptions gltfOptions;
    gltfOptions.Name = model.stem().string();
    gltfOptions.IntervalMs = options.intervalMs;
    gltfOptions.TextureFolder = model.parent_path();
    if (!options.skin.empty()) {
        gltfOptions.Skin = options.skin;
    } else if (IsMD2(model)) {
        // The skin the program would pair with the model.
        const std::vector<std::string> names = SkinNamesInside(model);
        if (const auto found = FindSkinBeside(model, names)) {
            gltfOptions.Skin = *found;
        } else {
            std::string named = names.empty() ? "it names no skin" : "it names";
            // The separator depends on the position: a.pcx and b.pcx give: it names "a.pcx",
            // "b.pcx".
            for (std::size_t i = 0; i < names.size(); ++i) named += (i ? ", \"" : " \"") + names[i] + "\"";
            gltfOptions.NoSkinReason = "no skin found beside \"" + model.string() + "\" (" + named +
                                       "); --skin FILE gives one";
        }
    }
    // Null for a mesh that is not an actor, in which case AddModel gets no animation list.
    const auto* actor = dynamic_cast<const TGLActor*>(&mesh);

    GltfDocument document;
    const GltfExportReport exported =
        AddModel(document, mesh, &library, actor ? &actor->Animations() : nullptr, gltfOptions);
    document.WriteTo(options.gltf);

    // These lines go to standard error because standard output carries the JSON report.
    std::cerr << "veldt-model: " << PrintableText(GltfWrittenText(options.gltf, document, exported)) << '\n';
    for (const std::string& note : exported.Notes) std::cerr << "veldt-model: " << PrintableText(note) << '\n';
    OrderedJson report;
    report["file"] = options.gltf;
    report["meshes"] = document.Model().meshes.size();
    report["animations"] = document.Model().animations.size();
    report["pictures_embedded"] = exported.PicturesEmbedded;
    report["stand_in_normals"] = exported.StandInNormals;
    report["notes"] = exported.Notes;
    return report;
}
