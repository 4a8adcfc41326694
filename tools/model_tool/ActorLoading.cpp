/*
 * Fills in a ModelLoadPlan so that a model is loaded into a TGLActor. The plan only stores
 * callbacks here; nothing is loaded until its user makes the mesh, loads the model, runs the
 * afterLoad steps and asks for the animations. LoadAsActor sets all of these callbacks, while
 * LoadMd2AsActor changes just the mesh factory.
 */
#include "tools/model_tool/ActorLoading.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>

#include "animation/GLActor.h"
#include "base/FileReading.h"
#include "scene/DataFile.h"

namespace {

constexpr std::uintmax_t kMaxAafFileSize = std::uintmax_t{64} << 20;

const char* ReferenceName(TActorAnimationReference reference) {
    switch (reference) {
        case aarMorph: return "aarMorph";
        case aarSkeleton: return "aarSkeleton";
        case aarNone: return "aarNone";
    }
    return "?";
}

}  // namespace

OrderedJson AnimationsJson(const TActorAnimations& animations) {
    OrderedJson list = OrderedJson::array();
    for (int i = 0; i < animations.Count(); ++i) {
        const TActorAnimation& animation = animations.Items(i);
        OrderedJson item;
        item["name"] = animation.Name();
        item["start"] = animation.StartFrame();
        item["end"] = animation.EndFrame();
        item["reference"] = ReferenceName(animation.Reference());
        list.push_back(std::move(item));
    }
    return list;
}

void LoadAsActor(ModelLoadPlan& plan, const std::string& aafFile) {
    plan.makeMesh = [] { return std::make_unique<TGLActor>(); };
    if (!aafFile.empty()) {
        // aafFile is captured by value because the step runs after this function has returned. The
        // cast to TGLActor holds only because makeMesh above creates one, so the two must change
        // together.
        plan.afterLoad.push_back([aafFile](TGLBaseMesh& mesh) {
            TActorAnimations& animations = static_cast<TGLActor&>(mesh).Animations();
            // Regular files only (not a folder, FIFO or device), of a size a list can have.
            CheckRegularFile(aafFile, kMaxAafFileSize);
            animations.LoadFromFile(aafFile);  // an error names the file and the line
        });
    }
    plan.animations = [](const TGLBaseMesh& mesh) {
        return AnimationsJson(static_cast<const TGLActor&>(mesh).Animations());
    };
}

void LoadMd2AsActor(ModelLoadPlan& plan, const std::string& file) {
    std::string extension = std::filesystem::path(file).extension().string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".md2") plan.makeMesh = [] { return std::make_unique<TGLActor>(); };
}
