#pragma once
// veldt-model: loads a model file through the reader registry and reports
// what the mesh holds as JSON.
//
// The report is assembled from independent pieces so that options can add
// to it: a load plan says which mesh to load into, what to do after
// loading (for example read an animation list) and how to report the
// animations; MeshObjectsJson and friends write the mesh data.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/GLVectorFileObjects.h"
#include "scene/PictureBudget.h"

using OrderedJson = nlohmann::ordered_json;

// A float as a JSON number that reads back as the same single-precision
// value (shortest decimal form); null for infinities and NaN.
OrderedJson JsonFloat(float value);

OrderedJson MeshObjectJson(const TMeshObject& meshObject, bool summary);
OrderedJson FaceGroupJson(const TFaceGroup& faceGroup, bool summary);
OrderedJson MeshObjectsJson(const TMeshObjectList& meshObjects, bool summary);
// The library's materials: name, front ambient, diffuse, specular (RGBA),
// shininess and the texture's picture file (null without one).
OrderedJson MaterialsJson(TGLMaterialLibrary& library);

// A skeleton's node, joint and skin counts and its animations with their
// durations (seconds from the first key time to the last), channel and frame counts.
OrderedJson SkeletonJson(const TSkeleton& skeleton);

struct ModelToolOptions {
    std::string file;
    bool invert = false;           // NormalsOrientation := mnoInvert before loading
    bool summary = false;          // leave out the per-vertex arrays
    std::string saveSgm;           // write the loaded model here in our own format
    bool materialLibrary = false;  // load with a material library and list what the reader added to it
    std::string gltf;              // write the loaded model here as glTF 2.0 (.glb or .gltf)
    int intervalMs = 100;          // milliseconds per frame in the glTF animations
    std::string skin;              // the picture of the model's skin; empty: the one beside the model
    double pictureMemoryMegabytes = kDefaultPictureMemoryMegabytes;  // the budget of all pictures decoded
};

// How one run loads and reports a model.
struct ModelLoadPlan {
    // The mesh to load into (a free form unless an option says otherwise).
    std::function<std::unique_ptr<TGLBaseMesh>()> makeMesh = [] { return std::make_unique<TGLFreeForm>(); };
    // Steps run in order after a successful load; an exception ends the run
    // with its message as the report's error.
    std::vector<std::function<void(TGLBaseMesh&)>> afterLoad;
    // The report's "animations"; null when not set.
    std::function<OrderedJson(const TGLBaseMesh&)> animations;
};

// Loads, runs the steps, writes the files asked for (the glTF export says on
// standard error what it wrote and left out) and returns the report of what
// was loaded. error gets the message of a rejection, empty when there was
// none; then no file is written.
OrderedJson ReportModel(const ModelToolOptions& options, const ModelLoadPlan& plan, std::string& error);

// The command line: parses argv, prints the report on standard output and an
// error on standard error (exit status 1).
int RunModelTool(int argc, char** argv);
