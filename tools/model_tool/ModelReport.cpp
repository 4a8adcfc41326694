/*
 * Loads one model as the command line asks and turns what the mesh then holds into an ordered JSON
 * report. RunModelTool parses the options, chooses the load plan and prints; ReportModel makes the
 * mesh, runs the load, the afterLoad steps and the glTF export under one try block, then describes
 * the mesh. The smaller functions each convert one kind of object and nest, with a summary flag
 * passed down to leave out the long arrays. A failure travels as text in the error argument, which
 * decides the exit code.
 */
#include "tools/model_tool/ModelReport.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include <CLI/CLI.hpp>

#include "base/CommandLine.h"
#include "base/FileReading.h"
#include "base/FileWriting.h"
#include "base/JsonText.h"
#include "base/PrintableText.h"
#include "models/GLFileGLTF.h"
#include "scene/PictureBudget.h"
#include "tools/model_tool/ActorLoading.h"
#include "tools/model_tool/ModelGltfExport.h"

namespace {

// 1 GiB (1 << 30 = 1073741824 bytes); ReportModel checks the file against it before loading.
constexpr std::uintmax_t kMaxModelFileSize = std::uintmax_t{1} << 30;

const char* MeshModeName(TMeshObjectMode mode) {
    switch (mode) {
        case mmTriangles: return "mmTriangles";
        case mmTriangleStrip: return "mmTriangleStrip";
        case mmFaceGroups: return "mmFaceGroups";
    }
    return "?";
}

const char* FaceGroupModeName(TFaceGroupMeshMode mode) {
    switch (mode) {
        case fgTriangles: return "fgTriangles";
        case fgTriangleStrip: return "fgTriangleStrip";
        case fgFlatTriangles: return "fgFlatTriangles";
        case fgTriangleFan: return "fgTriangleFan";
    }
    return "?";
}

OrderedJson Vectors(const TAffineVectorList& list) {
    OrderedJson array = OrderedJson::array();
    // Each vector becomes its own array of three, so the outer array's length equals the vector
    // count; a component that is not finite comes out as null.
    for (const TAffineVector& v : list) array.push_back({JsonFloat(v.x), JsonFloat(v.y), JsonFloat(v.z)});
    return array;
}

OrderedJson Integers(const TIntegerList& list) {
    OrderedJson array = OrderedJson::array();
    for (const int value : list) array.push_back(value);
    return array;
}

bool IsGltfFile(const std::string& file) {
    try {
        // Only the name is passed to the lookup. An exception from it means "no", because
        // RunModelTool calls this outside its own try block and still has a report to make.
        return &FormatForFileName(file) == &TGLGLTFVectorFile::StaticClass();
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

// JSON has no number for infinity or NaN, so these become null. Widening directly to double would
// print 0.1f as 0.10000000149011612; going through the text "0.1" gives the double that prints as
// 0.1.
OrderedJson JsonFloat(float value) {
    if (!std::isfinite(value)) return nullptr;
    // The shortest text that reads back as this float, held as the double it
    // denotes: the JSON writer prints that double's shortest form, the same text.
    char text[32];
    // One byte is held back for the terminator, which to_chars does not write and strtod needs.
    // The shortest form of a float fits well within 31 characters, so the error code is not
    // examined.
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

OrderedJson FaceGroupJson(const TFaceGroup& faceGroup, bool summary) {
    OrderedJson json;
    json["kind"] = faceGroup.ClassName();
    const auto* indexList = dynamic_cast<const TFGVertexIndexList*>(&faceGroup);
    json["mode"] = indexList ? FaceGroupModeName(indexList->Mode()) : nullptr;
    json["material_name"] = faceGroup.MaterialName();
    json["light_map_index"] = faceGroup.LightMapIndex();
    json["index_count"] = indexList ? indexList->VertexIndices().Count() : 0;
    // The arrays a subclass adds are found by dynamic_cast: a TFGIndexTexCoordList gains
    // texcoords, a TFGVertexNormalTexIndexList gains its two further index lists. index_count
    // above is written in a summary too.
    if (!summary && indexList) {
        json["vertex_indices"] = Integers(indexList->VertexIndices());
        if (const auto* corners = dynamic_cast<const TFGIndexTexCoordList*>(&faceGroup))
            json["texcoords"] = Vectors(corners->TexCoords());
        if (const auto* separate = dynamic_cast<const TFGVertexNormalTexIndexList*>(&faceGroup)) {
            json["normal_indices"] = Integers(separate->NormalIndices());
            json["texcoord_indices"] = Integers(separate->TexCoordIndices());
        }
    }
    return json;
}

// The counts are written with or without summary, so a summary still shows the sizes.
// morph_targets is an empty array for an object that is not a TMorphableMeshObject, so a reader
// finds the key on each mesh object.
OrderedJson MeshObjectJson(const TMeshObject& meshObject, bool summary) {
    OrderedJson json;
    json["name"] = meshObject.Name();
    json["kind"] = meshObject.ClassName();
    json["mode"] = MeshModeName(meshObject.Mode());
    json["visible"] = meshObject.Visible();
    json["vertex_count"] = meshObject.Vertices().Count();
    json["normal_count"] = meshObject.Normals().Count();
    json["texcoord_count"] = meshObject.TexCoords().Count();
    if (!summary) {
        json["vertices"] = Vectors(meshObject.Vertices());
        json["normals"] = Vectors(meshObject.Normals());
        json["texcoords"] = Vectors(meshObject.TexCoords());
    }
    json["triangle_count"] = meshObject.TriangleCount();
    OrderedJson groups = OrderedJson::array();
    for (const auto& group : meshObject.FaceGroups()) groups.push_back(FaceGroupJson(*group, summary));
    json["face_groups"] = std::move(groups);
    OrderedJson targets = OrderedJson::array();
    if (const auto* morphable = dynamic_cast<const TMorphableMeshObject*>(&meshObject)) {
        for (const auto& target : morphable->MorphTargets()) {
            OrderedJson t;
            t["name"] = target->Name();
            t["vertex_count"] = target->Vertices().Count();
            t["normal_count"] = target->Normals().Count();
            if (!summary) {
                t["vertices"] = Vectors(target->Vertices());
                t["normals"] = Vectors(target->Normals());
            }
            targets.push_back(std::move(t));
        }
    }
    json["morph_targets"] = std::move(targets);
    return json;
}

OrderedJson MeshObjectsJson(const TMeshObjectList& meshObjects, bool summary) {
    OrderedJson array = OrderedJson::array();
    for (const auto& item : meshObjects) array.push_back(MeshObjectJson(*item, summary));
    return array;
}

// Lists the materials in library order, reading only the front face properties. texture_file is
// null, not an empty string, when the texture's image has no file name.
OrderedJson MaterialsJson(TGLMaterialLibrary& library) {
    const auto color = [](const TColorVector& c) {
        return OrderedJson::array({JsonFloat(c.x), JsonFloat(c.y), JsonFloat(c.z), JsonFloat(c.w)});
    };
    OrderedJson array = OrderedJson::array();
    for (int i = 0; i < library.Count(); ++i) {
        const TGLMaterial& material = library.Materials(i).Material();
        const TGLFaceProperties& front = material.FrontProperties();
        const std::string& picture = material.Texture().Image().FileName();
        OrderedJson json;
        json["name"] = library.Materials(i).Name();
        json["ambient"] = color(front.Ambient());
        json["diffuse"] = color(front.Diffuse());
        json["specular"] = color(front.Specular());
        json["shininess"] = front.Shininess();
        json["texture_file"] = picture.empty() ? OrderedJson(nullptr) : OrderedJson(picture);
        array.push_back(std::move(json));
    }
    return array;
}

OrderedJson SkeletonJson(const TSkeleton& skeleton) {
    OrderedJson json;
    json["nodes"] = skeleton.Nodes().size();
    // Summed over the skins, so a joint used by two skins counts twice: skins of 20 and 5 joints
    // give 25.
    std::size_t joints = 0;
    OrderedJson skins = OrderedJson::array();
    for (const TSkin& skin : skeleton.Skins()) {
        skins.push_back({{"joints", skin.Joints.size()}});
        joints += skin.Joints.size();
    }
    json["joints"] = joints;
    json["skins"] = std::move(skins);
    OrderedJson animations = OrderedJson::array();
    for (std::size_t a = 0; a < skeleton.Animations().size(); ++a) {
        const TSkeletonAnimation& animation = skeleton.Animations()[a];
        // Both indices are inclusive and point into the skeleton's one Frames list, which its
        // animations share: first 10 and last 14 give 5 frames.
        const int first = skeleton.FirstFrame(static_cast<int>(a)), last = skeleton.LastFrame(static_cast<int>(a));
        const TSkeletonFrame& start = skeleton.Frames()[static_cast<std::size_t>(first)];
        const TSkeletonFrame& end = skeleton.Frames()[static_cast<std::size_t>(last)];
        OrderedJson item;
        item["name"] = animation.Name;
        // The last frame's own duration is included. If the first frame starts at 2.0 and the last
        // starts at 3.5 and lasts 0.5, the result is 2.0.
        item["duration"] = end.Time + end.Duration - start.Time;
        item["channels"] = animation.Channels.size();
        item["frames"] = last - first + 1;
        animations.push_back(std::move(item));
    }
    json["animations"] = std::move(animations);
    return json;
}

// Returns a report even when loading or exporting throws a std::exception: error is then set and
// the mesh is described as far as it got. Exceptions from building the report itself are not
// caught here. plan.makeMesh must be set, while plan.animations may be empty.
OrderedJson ReportModel(const ModelToolOptions& options, const ModelLoadPlan& plan, std::string& error) {
    TGLMaterialLibrary library;  // outlives the mesh that refers to it
    const std::unique_ptr<TGLBaseMesh> mesh = plan.makeMesh();
    // Normals orientation, material library and texture tolerance are set before LoadFromFile
    // because they affect the load.
    if (options.invert) mesh->SetNormalsOrientation(mnoInvert);
    const bool exportGltf = !options.gltf.empty();
    // The export needs the materials; a texture that cannot be read leaves its material plain.
    if (options.materialLibrary || exportGltf) mesh->SetMaterialLibrary(&library);
    if (exportGltf) mesh->SetTolerateMissingTextures(true);
    error.clear();
    // Stays null when an export was asked for but something failed before it finished. Without
    // --gltf the report has no gltf key at all.
    OrderedJson gltfReport = nullptr;
    try {
        if (options.file.empty()) throw Exception("No model file given");
        // Checked before the load, so an unusable output path is reported without first reading a
        // large model.
        if (exportGltf) CheckGltfOutput(options.gltf);
        // Regular files only (not a folder, FIFO or device), of a size a model can have.
        CheckRegularFile(options.file, kMaxModelFileSize);
        mesh->LoadFromFile(options.file);
        // Steps run in the order they were added and before the export, so an animation list
        // loaded here reaches the glTF file. A step that throws skips the later steps and the
        // export.
        for (const auto& step : plan.afterLoad) step(*mesh);
        if (exportGltf) gltfReport = ExportModelGltf(*mesh, library, options);
    } catch (const std::exception& e) {
        error = e.what();
    }
    OrderedJson report;
    report["file"] = options.file;
    report["mesh_objects"] = MeshObjectsJson(mesh->MeshObjects(), options.summary);
    report["animations"] = plan.animations ? plan.animations(*mesh) : OrderedJson(nullptr);
    // Depends on the option, not on whether a library was attached: with --gltf alone on an MD2
    // file the library is in use, yet this is null.
    report["materials_created"] = options.materialLibrary ? MaterialsJson(library) : OrderedJson(nullptr);
    // Models with a node tree (glTF): its nodes, joints and animations.
    if (!mesh->Skeleton().Nodes().empty()) report["skeleton"] = SkeletonJson(mesh->Skeleton());
    if (exportGltf) report["gltf"] = gltfReport;
    // The sgm file is written only once the report is complete, so that a
    // report that cannot be made leaves no file behind.
    if (error.empty() && !options.saveSgm.empty()) {
        // A failed write sets error, but the report is still returned, since it describes the load
        // and not the sgm file.
        try {
            // Our own format whatever the output name's extension.
            WriteFileAtomically(options.saveSgm,
                                [&](std::ostream& stream) { mesh->SaveToStream("model.sgm", stream); });
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    mesh->SetMaterialLibrary(nullptr);
    return report;
}

int RunModelTool(int argc, char** argv) {
    CLI::App app{"Loads a model file and prints what it holds as JSON on standard output (after a rejection, what "
                 "was loaded before it); errors and notes go to standard error."};
    UsePlainCommandLine(app);
    ModelToolOptions options;
    app.add_option("FILE", options.file, "The model file (md2, 3ds, prj, sgm, glb, gltf, ...)")->required();
    app.add_flag("--invert", options.invert, "Load with inverted normals orientation (mnoInvert)");
    app.add_flag("--summary", options.summary, "Leave out the per-vertex arrays");
    app.add_option("--save-sgm", options.saveSgm, "Write the loaded model to OUT in the sgm format")->type_name("OUT");
    bool actor = false;
    std::string aafFile;
    // Kept so that --aaf can require it: --aaf without --actor is a parse error, so aafFile needs
    // no check where actor is false.
    CLI::Option* actorFlag = app.add_flag("--actor", actor, "Load into an animated actor and list its animations");
    app.add_option("--aaf", aafFile, "After the model, load this AAF animation list into the actor")
        ->needs(actorFlag)
        ->type_name("FILE");
    app.add_flag("--material-library", options.materialLibrary,
                 "Load with a material library (a 3DS file then creates its materials) and list them "
                 "as materials_created");
    app.add_option("--gltf", options.gltf,
                   "Write the loaded model as glTF 2.0: OUT ending in .glb (binary) or .gltf (JSON, buffers "
                   "embedded). The model's z axis up becomes glTF's y axis up (the root node turns it); units are "
                   "the file's own. MD2: the first frame is the mesh, every further frame a morph target, one "
                   "animation per animation of the actor (from the frame names, or from --aaf) stepping through "
                   "its frames and back to the first, linear between frames; the skin embedded as base-colour "
                   "texture. 3DS: one node per mesh object, one primitive per material, textures embedded. glTF: one "
                   "node per primitive in the scene's rest pose, with its materials and pictures. What was written "
                   "and what was left out (and why) is said on standard error and in the report's gltf.notes")
        ->type_name("OUT");
    app.add_option("--interval", options.intervalMs, "With --gltf: milliseconds per animation frame, 1 to 3600000 "
                   "(the actor's default 100)")
        ->check(CLI::Range(1, 3600000))
        ->type_name("MS");
    app.add_option("--skin", options.skin,
                   "With --gltf: the skin picture to embed (JPEG and PNG as they are, other pictures the program "
                   "reads as PNG); by default the one the program would find beside the model: a picture the "
                   "MD2 file names, or one of the model's own name (.pcx, .png, .jpg, .jpeg, .bmp or .tga), "
                   "letter case ignored, as the program pairs waste.md2 with waste.jpg")
        ->type_name("FILE");
    app.add_option("--picture-memory", options.pictureMemoryMegabytes, kPictureMemoryHelp)
        ->check(CLI::Range(1.0, kMaxPictureMemoryMegabytes))
        ->type_name("MB");
    ModelLoadPlan plan;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives as a ParseError; exit prints the text and returns 0 for
        // it, nonzero for a real error.
        return app.exit(e);
    }
    // glTF files bring their materials: listed as the 3DS ones are with --material-library.
    if (IsGltfFile(options.file)) options.materialLibrary = true;
    // Set before ReportModel, whose load and export may read pictures.
    SetPictureMemoryBudget(options.pictureMemoryMegabytes);
    // --actor takes precedence and applies whatever the file type. Without it, a glTF export still
    // puts an MD2 file into an actor, because ExportModelGltf takes the animation list from an
    // actor only.
    if (actor) LoadAsActor(plan, aafFile);
    else if (!options.gltf.empty()) LoadMd2AsActor(plan, options.file);
    std::string error;
    const OrderedJson report = ReportModel(options, plan, error);
    // Printed before the error is looked at, so a rejected file still yields JSON on standard
    // output.
    std::cout << DumpJson(report, 1) << '\n';
    if (error.empty()) return 0;
    std::cerr << "veldt-model: " << PrintableText(error) << '\n';
    return 1;
}
