// The glTF reader. Sections: reading the stream; the node tree; skins;
// meshes and their primitives; materials; animations; the hand-over.

#include "models/GLFileGLTF.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "models/GltfAccessors.h"
#include "models/GltfParsing.h"
#include "models/SkeletonMeshObject.h"
#include "scene/GLMaterial.h"
#include "scene/Picture.h"
#include "scene/PictureBudget.h"

// The function-local static is built on the first call, and later calls return the same object.
// Its lambda creates a reader for the given mesh.
const TVectorFileClass& TGLGLTFVectorFile::StaticClass() {
    static const TVectorFileClass fileClass{
        "TGLGLTFVectorFile", dfcRead,
        [](TGLBaseMesh* owner) -> std::unique_ptr<TVectorFile> { return std::make_unique<TGLGLTFVectorFile>(owner); }};
    return fileClass;
}

// Applies the sRGB transfer curve: a straight line near black and a power curve above it. For
// example 0.001 becomes 0.0129 and 0.5 about 0.735. Clamping comes first, so pow gets no negative
// base and the result stays within 0 to 1.
float LinearToDrawnColour(double linear) {
    const double c = std::clamp(linear, 0.0, 1.0);
    return static_cast<float>(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
}

namespace {

std::string ReadStream(std::istream& stream) {
    std::string bytes;
    char block[65536];
    // The last, shorter block makes read fail while gcount still reports its bytes, so both are
    // tested. The next read then yields 0 bytes and ends the loop.
    while (stream.read(block, sizeof block) || stream.gcount() > 0) {
        // Tested before the append, so the string does not grow past the limit.
        if (bytes.size() + static_cast<std::size_t>(stream.gcount()) > kMaxGltfFileSize)
            throw EInvalidModelData("the file is larger than " + std::to_string(kMaxGltfFileSize >> 20) + " MB");
        bytes.append(block, static_cast<std::size_t>(stream.gcount()));
    }
    return bytes;
}

std::string Numbered(const char* what, std::size_t index) { return std::string(what) + " " + std::to_string(index); }

// Returns a reference into items, which must outlive it. Several callers ignore the result and use
// the call purely as a range check before indexing a parallel array.
template <typename T>
const T& Item(const std::vector<T>& items, int index, const std::string& what) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        throw EInvalidModelData(what + ": there is no such item (" + std::to_string(index) + ")");
    return items[static_cast<std::size_t>(index)];
}

double Finite(double value, const std::string& what) {
    if (!std::isfinite(value)) throw EInvalidModelData(what + " is not a finite number");
    return value;
}

// An absent property arrives as an empty vector and takes the default. Any other length must be
// exactly N: a translation of 4 numbers raises an error instead of being cut to 3.
template <std::size_t N>
std::array<double, N> NumbersOr(const std::vector<double>& given, const std::array<double, N>& otherwise,
                                const std::string& what) {
    if (given.empty()) return otherwise;
    if (given.size() != N)
        throw EInvalidModelData(what + " has " + std::to_string(given.size()) + " numbers, not " + std::to_string(N));
    std::array<double, N> numbers;
    for (std::size_t i = 0; i < N; ++i) numbers[i] = Finite(given[i], what);
    return numbers;
}

// Determinant of the upper 3 by 3 part; the translation in elements 12 to 14 does not enter. It is
// negative when the matrix mirrors, as with scale (-1, 1, 1), which gives -1.
double Determinant3(const TMatrix4d& m) {
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// Names the modes that Triangles refuses, for its error text. The triangle modes are handled
// before this is called and so are not listed.
const char* ModeName(int mode) {
    switch (mode) {
        case TINYGLTF_MODE_POINTS: return "POINTS";
        case TINYGLTF_MODE_LINE: return "LINES";
        case TINYGLTF_MODE_LINE_LOOP: return "LINE_LOOP";
        case TINYGLTF_MODE_LINE_STRIP: return "LINE_STRIP";
        default: return "unknown";
    }
}

// A material as it is handed over: the drawn colour and the decoded picture.
struct PendingMaterial {
    std::string name;
    TColorVector colour{1, 1, 1, 1};
    // Empty when the material has no picture or when reading it failed and was tolerated;
    // pictureFailure tells the two apart.
    std::optional<TBitmap24> picture;
    std::string pictureName;     // for the note on a picture that could not be read
    std::string pictureFailure;  // empty when it was read (or there is none)
};

// Reads a parsed model into its own skeleton, objects and materials, which LoadFromStream moves
// out once Build has returned. Errors are thrown, so a half-read model does not get as far as the
// hand-over. The model is held by reference and must outlive the builder.
class GltfModelBuilder {
public:
    GltfModelBuilder(const tinygltf::Model& model, std::size_t fileSize, std::string fileName,
                     TMeshObjectList& meshObjects, bool tolerateMissingPictures)
        : model_(model),
          arrays_(model, fileSize),
          fileName_(std::move(fileName)),
          meshObjects_(meshObjects),
          tolerateMissingPictures_(tolerateMissingPictures) {}

    void Build();

    TSkeleton skeleton;
    std::vector<std::unique_ptr<TSkeletonMeshObject>> objects;
    std::vector<PendingMaterial> materials;  // the materials the faces use, in order of first use

private:
    void ReadNodes();
    void CheckTree();
    void ReadSkins();
    std::vector<int> SceneNodes() const;
    void ReadMesh(int node);
    void ReadPrimitive(int node, const tinygltf::Mesh& mesh, std::size_t meshIndex, std::size_t primitiveIndex,
                       std::size_t targetCount);
    std::vector<std::uint32_t> Triangles(const tinygltf::Primitive& primitive, std::size_t vertexCount,
                                         const std::string& what);
    void ReadSkinWeights(const tinygltf::Primitive& primitive, const TSkin& skin, TSkeletonMeshObject& object,
                         const std::string& what);
    std::string MaterialName(int index);
    std::vector<unsigned char> PictureBytes(int imageIndex, const std::string& what);
    void ReadAnimations();
    TAnimationChannel ReadChannel(const tinygltf::Animation& animation, const tinygltf::AnimationChannel& channel,
                                  const std::string& what, std::size_t& keys);

    const tinygltf::Model& model_;
    TGltfArrays arrays_;
    std::string fileName_;
    // Passed to the new mesh objects as their owner list. The builder itself adds nothing to it;
    // finished objects wait in objects.
    TMeshObjectList& meshObjects_;
    bool tolerateMissingPictures_;
    // The rest pose's matrices, indexed by node. ReadPrimitive uses them to detect mirrored
    // placements.
    std::vector<TMatrix4d> restMatrices_;
    // Maps a glTF material index to its position in materials, so that a material shared by
    // several primitives is read and decoded once.
    std::map<int, std::size_t> materialByIndex_;
    // Names already given out, used to notice two glTF materials with the same name.
    std::set<std::string> materialNames_;
};

// The steps depend on each other. CheckTree needs the parent links that ReadNodes completes,
// ReadPrimitive indexes the skins and rest matrices, and ReadAnimations takes the width of weight
// channels from the node weights that ReadMesh stores.
void GltfModelBuilder::Build() {
    ReadNodes();
    CheckTree();
    ReadSkins();
    const TSkeletonPose rest = skeleton.RestPose();
    restMatrices_ = rest.Matrices;
    for (const int node : SceneNodes())
        if (model_.nodes[static_cast<std::size_t>(node)].mesh >= 0) ReadMesh(node);
    ReadAnimations();
}

// ---- the node tree ----

void GltfModelBuilder::ReadNodes() {
    std::vector<TSkeletonNode>& nodes = skeleton.Nodes();
    // Sized once up front: the loop sets Parent on children that may come later in the list, and
    // holds references that a growing vector would invalidate.
    nodes.resize(model_.nodes.size());
    for (std::size_t n = 0; n < model_.nodes.size(); ++n) {
        const tinygltf::Node& source = model_.nodes[n];
        const std::string what = Numbered("node", n);
        TSkeletonNode& node = nodes[n];
        node.Name = source.name;
        // HasMatrix also makes ReadAnimations skip channels that target this node.
        if (!source.matrix.empty()) {
            node.HasMatrix = true;
            node.Matrix = NumbersOr<16>(source.matrix, IdentityMatrix4d(), what + "'s matrix");
        }
        node.Rest.Translation = NumbersOr<3>(source.translation, {0, 0, 0}, what + "'s translation");
        node.Rest.Scale = NumbersOr<3>(source.scale, {1, 1, 1}, what + "'s scale");
        auto rotation = NumbersOr<4>(source.rotation, {0, 0, 0, 1}, what + "'s rotation");
        const double length = std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] +
                                        rotation[2] * rotation[2] + rotation[3] * rotation[3]);
        // Catches the all-zero quaternion, which cannot be normalized, and finite components so
        // large that their squares overflow to infinity.
        if (!(length > 0) || !std::isfinite(length)) throw EInvalidModelData(what + "'s rotation has no direction");
        // Scaled to unit length, so (0, 0, 0, 2) is stored as (0, 0, 0, 1).
        for (double& c : rotation) c /= length;
        node.Rest.Rotation = rotation;
        for (const int child : source.children) {
            Item(model_.nodes, child, what + "'s child");
            TSkeletonNode& childNode = nodes[static_cast<std::size_t>(child)];
            // A node whose parent is already set has been claimed before, be it by another node or
            // by the same node listing it twice. One parent per node is what lets CheckTree walk
            // up a single path and SceneNodes visit a node at most once.
            if (childNode.Parent >= 0 || child == static_cast<int>(n))
                throw EInvalidModelData(Numbered("node", static_cast<std::size_t>(child)) +
                                        " has more than one parent or is its own child");
            childNode.Parent = static_cast<int>(n);
        }
    }
}

// Walks up from each node in turn and assigns depths on the way back. If 2 is the root, 1 its
// child and 0 the child of 1, the start at 0 walks 0, 1, 2 and then sets depths 2:0, 1:1, 0:2.
// Starts at 1 and 2 then find their depth known and have an empty walk, so the work stays
// proportional to the node count.
void GltfModelBuilder::CheckTree() {
    // Each node's depth, found by walking up to a node whose depth is known:
    // a walk that meets itself is a cycle, one longer than the limit too deep.
    const std::vector<TSkeletonNode>& nodes = skeleton.Nodes();
    std::vector<int> depth(nodes.size(), -1);
    std::vector<char> onWalk(nodes.size(), 0);
    std::vector<std::size_t> walk;
    for (std::size_t start = 0; start < nodes.size(); ++start) {
        walk.clear();
        std::size_t n = start;
        // Becomes -1 when the walk ends at a node without a parent. Otherwise it ended at a node n
        // of known depth, and the walk's topmost node lies one level below that.
        int known = 0;
        while (depth[n] < 0) {
            if (onWalk[n]) throw EInvalidModelData("the nodes form a cycle (through node " + std::to_string(n) + ")");
            onWalk[n] = 1;
            walk.push_back(n);
            // Stops an overlong walk early. The second test below is still needed, because a short
            // walk can hang from a node that is already deep.
            if (walk.size() > static_cast<std::size_t>(kMaxGltfNodeDepth))
                throw EInvalidModelData("the node tree is deeper than " + std::to_string(kMaxGltfNodeDepth) +
                                        " levels");
            if (nodes[n].Parent < 0) {
                known = -1;
                break;
            }
            n = static_cast<std::size_t>(nodes[n].Parent);
        }
        int d = known < 0 ? 0 : depth[n] + 1;
        // Backwards, since the walk was recorded from the bottom up while depths grow from the top
        // down.
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            if (d >= kMaxGltfNodeDepth)
                throw EInvalidModelData("the node tree is deeper than " + std::to_string(kMaxGltfNodeDepth) +
                                        " levels");
            depth[*it] = d++;
            onWalk[*it] = 0;
        }
    }
}

// Skins are appended in file order, so a node's skin number indexes skeleton.Skins() as well as
// the file's list.
void GltfModelBuilder::ReadSkins() {
    for (std::size_t s = 0; s < model_.skins.size(); ++s) {
        const tinygltf::Skin& source = model_.skins[s];
        const std::string what = Numbered("skin", s);
        if (source.joints.empty() || source.joints.size() > kMaxGltfJoints)
            throw EInvalidModelData(what + " has " + std::to_string(source.joints.size()) + " joints (1 to " +
                                    std::to_string(kMaxGltfJoints) + " allowed)");
        TSkin skin;
        for (const int joint : source.joints) {
            Item(model_.nodes, joint, what + "'s joint");
            skin.Joints.push_back(joint);
        }
        // Without an accessor for them, the inverse bind matrices stay identity.
        skin.InverseBindMatrices.assign(source.joints.size(), IdentityMatrix4d());
        if (source.inverseBindMatrices >= 0) {
            const std::vector<float> matrices =
                arrays_.Floats(source.inverseBindMatrices, TINYGLTF_TYPE_MAT4, what + "'s inverse bind matrices");
            // Surplus matrices are accepted and ignored. Too few would make the copy below read
            // past the end, 16 floats being taken per joint.
            if (matrices.size() < 16 * source.joints.size())
                throw EInvalidModelData(what + " has " + std::to_string(matrices.size() / 16) +
                                        " inverse bind matrices for " + std::to_string(source.joints.size()) +
                                        " joints");
            for (std::size_t j = 0; j < source.joints.size(); ++j)
                std::copy_n(matrices.begin() + static_cast<std::ptrdiff_t>(16 * j), 16,
                            skin.InverseBindMatrices[j].begin());
        }
        skeleton.Skins().push_back(std::move(skin));
    }
}

// Returns the nodes reachable from the chosen scene, parents before children and siblings in file
// order. Child indices are used unchecked because ReadNodes has verified them. The walk ends
// because the roots have no parent and other nodes have one.
std::vector<int> GltfModelBuilder::SceneNodes() const {
    std::vector<int> roots;
    // Without scenes (a file may name a default scene all the same): every node without a parent.
    const int scene = model_.scenes.empty() ? -1 : std::max(model_.defaultScene, 0);
    // A file with scenes but no default one uses scene 0, since the maximum turns a negative
    // number into 0.
    if (scene >= 0) {
        const tinygltf::Scene& chosen = Item(model_.scenes, scene, "the default scene");
        for (const int root : chosen.nodes) {
            Item(model_.nodes, root, Numbered("scene", static_cast<std::size_t>(scene)) + "'s node");
            // A root that is also a child could be reached twice, and its mesh would then be built
            // twice.
            if (skeleton.Nodes()[static_cast<std::size_t>(root)].Parent >= 0)
                throw EInvalidModelData(Numbered("node", static_cast<std::size_t>(root)) +
                                        " is a root of the scene and a child of another node");
            if (std::find(roots.begin(), roots.end(), root) != roots.end())
                throw EInvalidModelData(Numbered("node", static_cast<std::size_t>(root)) + " is in the scene twice");
            roots.push_back(root);
        }
    } else {
        for (std::size_t n = 0; n < skeleton.Nodes().size(); ++n)
            if (skeleton.Nodes()[n].Parent < 0) roots.push_back(static_cast<int>(n));
    }
    std::vector<int> order;
    // Both the roots and the children go on the stack in reverse, so they come off in file order.
    // With roots 0 and 5, and 1 and 2 as children of 0, the order is 0, 1, 2, 5. The explicit
    // stack avoids recursion.
    std::vector<int> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        const int node = stack.back();
        stack.pop_back();
        order.push_back(node);
        const std::vector<int>& children = model_.nodes[static_cast<std::size_t>(node)].children;
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return order;
}

// ---- meshes ----

void GltfModelBuilder::ReadMesh(int node) {
    const tinygltf::Node& source = model_.nodes[static_cast<std::size_t>(node)];
    const tinygltf::Mesh& mesh =
        Item(model_.meshes, source.mesh, Numbered("node", static_cast<std::size_t>(node)) + "'s mesh");
    const auto meshIndex = static_cast<std::size_t>(source.mesh);
    // The weights belong to the whole mesh, so its primitives must agree on the number of targets;
    // the first one sets it.
    const std::size_t targetCount = mesh.primitives.empty() ? 0 : mesh.primitives.front().targets.size();
    for (const tinygltf::Primitive& primitive : mesh.primitives)
        if (primitive.targets.size() != targetCount)
            throw EInvalidModelData(Numbered("mesh", meshIndex) +
                                    "'s primitives have different numbers of morph targets");
    std::vector<double> weights(targetCount, 0.0);
    // The node's weights come second on purpose: where given, they replace the mesh's. With
    // neither, the weights stay 0.
    for (const std::vector<double>* given : {&mesh.weights, &source.weights}) {
        if (given->empty()) continue;
        if (given->size() != targetCount)
            throw EInvalidModelData(Numbered("mesh", meshIndex) + " has " + std::to_string(given->size()) +
                                    " weights for " + std::to_string(targetCount) + " morph targets");
        for (std::size_t t = 0; t < targetCount; ++t)
            weights[t] = Finite((*given)[t], Numbered("mesh", meshIndex) + "'s weight");
    }
    // The length equals the number of morph targets, and ReadChannel takes the width of a weights
    // channel from it.
    skeleton.Nodes()[static_cast<std::size_t>(node)].Weights = weights;
    for (std::size_t p = 0; p < mesh.primitives.size(); ++p) ReadPrimitive(node, mesh, meshIndex, p, targetCount);
}

// Rewrites the three triangle modes as a plain list with 3 indices per triangle. Indices are
// checked here, so ReadPrimitive can use them on the vertex arrays directly.
std::vector<std::uint32_t> GltfModelBuilder::Triangles(const tinygltf::Primitive& primitive, std::size_t vertexCount,
                                                       const std::string& what) {
    std::vector<std::uint32_t> indices;
    if (primitive.indices >= 0) {
        indices = arrays_.Unsigned(primitive.indices, TINYGLTF_TYPE_SCALAR, what + "'s indices");
        for (const std::uint32_t index : indices)
            if (index >= vertexCount)
                throw EInvalidModelData(what + "'s index " + std::to_string(index) + " is outside its " +
                                        std::to_string(vertexCount) + " vertices");
    } else {
        // A primitive without indices uses its vertices in stored order: 0, 1, 2 and so on.
        indices.resize(vertexCount);
        for (std::size_t v = 0; v < vertexCount; ++v) indices[v] = static_cast<std::uint32_t>(v);
    }
    const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
    std::vector<std::uint32_t> triangles;
    // Unsigned, so the loops below test i + 2 < n and not i < n - 2, which would wrap round for a
    // list of 0 or 1 indices. Such short strips and fans give no triangles.
    const std::size_t n = indices.size();
    switch (mode) {
        case TINYGLTF_MODE_TRIANGLES:
            // One or two leftover indices are dropped: 8 indices give 2 triangles.
            triangles.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(n - n % 3));
            break;
        case TINYGLTF_MODE_TRIANGLE_STRIP:
            // Every other triangle turned, so that all keep the strip's winding.
            for (std::size_t i = 0; i + 2 < n; ++i) {
                // The strip 0, 1, 2, 3 becomes (0,1,2) and (1,3,2).
                if (i % 2 == 0) triangles.insert(triangles.end(), {indices[i], indices[i + 1], indices[i + 2]});
                else triangles.insert(triangles.end(), {indices[i], indices[i + 2], indices[i + 1]});
            }
            break;
        case TINYGLTF_MODE_TRIANGLE_FAN:
            // The fan 0, 1, 2, 3 becomes (1,2,0) and (2,3,0). The shared corner comes last, which
            // leaves the winding unchanged.
            for (std::size_t i = 1; i + 1 < n; ++i)
                triangles.insert(triangles.end(), {indices[i], indices[i + 1], indices[0]});
            break;
        default:
            throw EInvalidModelData(what + " has primitive mode " + ModeName(mode) + " (" + std::to_string(mode) +
                                    "): only triangles, triangle strips and triangle fans are drawn");
    }
    // Strips and fans grow when written out: 100 indices become 98 triangles with 294 indices. The
    // expanded size is therefore what gets charged.
    arrays_.Charge(triangles.size() * sizeof(std::uint32_t), what + "'s triangles");
    return triangles;
}

// Collects the numbered JOINTS and WEIGHTS sets until a number has neither, and stores them side
// by side per vertex. BasePositions must already be filled, as it supplies the vertex count.
void GltfModelBuilder::ReadSkinWeights(const tinygltf::Primitive& primitive, const TSkin& skin,
                                       TSkeletonMeshObject& object, const std::string& what) {
    const std::size_t vertexCount = object.BasePositions.size();
    std::vector<std::vector<std::uint32_t>> jointSets;
    std::vector<std::vector<float>> weightSets;
    for (int set = 0;; ++set) {
        const auto joints = primitive.attributes.find("JOINTS_" + std::to_string(set));
        const auto weights = primitive.attributes.find("WEIGHTS_" + std::to_string(set));
        if (joints == primitive.attributes.end() && weights == primitive.attributes.end()) break;
        if (joints == primitive.attributes.end() || weights == primitive.attributes.end())
            throw EInvalidModelData(what + " has JOINTS_" + std::to_string(set) + " and WEIGHTS_" +
                                    std::to_string(set) + " not both");
        jointSets.push_back(arrays_.Unsigned(joints->second, TINYGLTF_TYPE_VEC4, what + "'s joints"));
        weightSets.push_back(arrays_.Floats(weights->second, TINYGLTF_TYPE_VEC4, what + "'s weights", true));
        if (jointSets.back().size() != 4 * vertexCount || weightSets.back().size() != 4 * vertexCount)
            throw EInvalidModelData(what + "'s joints or weights are not one set per vertex");
    }
    // Leaves InfluencesPerVertex untouched, by which ReadPrimitive sees that the object is not
    // skinned.
    if (jointSets.empty()) return;
    const std::size_t influences = 4 * jointSets.size();
    object.InfluencesPerVertex = static_cast<int>(influences);
    // The influences of a vertex lie together. With 2 sets there are 8 per vertex, and entry 2 of
    // set 1 for vertex 3 sits at 3 * 8 + 1 * 4 + 2 = 30.
    object.Joints.resize(vertexCount * influences);
    object.JointWeights.resize(vertexCount * influences);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        double sum = 0;
        for (std::size_t set = 0; set < jointSets.size(); ++set)
            for (std::size_t k = 0; k < 4; ++k) {
                const std::uint32_t joint = jointSets[set][4 * v + k];
                const float weight = weightSets[set][4 * v + k];
                // The number refers to the skin's joint list, not to the nodes. It is checked even
                // where the weight is 0.
                if (joint >= skin.Joints.size())
                    throw EInvalidModelData(what + " names joint " + std::to_string(joint) + " of a skin of " +
                                            std::to_string(skin.Joints.size()));
                if (weight < 0) throw EInvalidModelData(what + " has a negative joint weight");
                object.Joints[v * influences + set * 4 + k] = static_cast<int>(joint);
                object.JointWeights[v * influences + set * 4 + k] = weight;
                sum += weight;
            }
        // Weights that do not add up to 1 are scaled to; none leaves the vertex to its node.
        if (sum > 0)
            for (std::size_t k = 0; k < influences; ++k)
                object.JointWeights[v * influences + k] =
                    static_cast<float>(object.JointWeights[v * influences + k] / sum);
    }
}

// Builds one mesh object from one primitive. Attributes are read and their counts compared first,
// then come skin and triangles, then flat shading where normals are missing, and last the texture
// coordinates and the face group. The flat step renumbers the vertices, so whatever is stored per
// vertex must be loaded before it and rearranged in it.
void GltfModelBuilder::ReadPrimitive(int node, const tinygltf::Mesh& mesh, std::size_t meshIndex,
                                     std::size_t primitiveIndex, std::size_t targetCount) {
    const tinygltf::Primitive& primitive = mesh.primitives[primitiveIndex];
    const std::string what = Numbered("mesh", meshIndex) + ", " + Numbered("primitive", primitiveIndex);
    // Gives the accessor number of an attribute, or -1 when the primitive lacks it.
    const auto attribute = [&](const std::string& name) {
        const auto found = primitive.attributes.find(name);
        return found == primitive.attributes.end() ? -1 : found->second;
    };
    const auto vectors = [](const std::vector<float>& floats) {
        std::vector<TAffineVector> result(floats.size() / 3);
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = {floats[3 * i], floats[3 * i + 1], floats[3 * i + 2]};
        return result;
    };
    if (attribute("POSITION") < 0) throw EInvalidModelData(what + " has no POSITION");
    std::vector<TAffineVector> positions =
        vectors(arrays_.Floats(attribute("POSITION"), TINYGLTF_TYPE_VEC3, what + "'s positions"));
    const std::size_t vertexCount = positions.size();
    // Later code indexes these arrays by vertex number without further checks, so a differing
    // count is refused here.
    const auto sameCount = [&](std::size_t count, const std::string& name) {
        if (count != vertexCount)
            throw EInvalidModelData(what + " has " + std::to_string(count) + " " + name + " for " +
                                    std::to_string(vertexCount) + " vertices");
    };
    std::vector<TAffineVector> normals;
    if (attribute("NORMAL") >= 0) {
        normals = vectors(arrays_.Floats(attribute("NORMAL"), TINYGLTF_TYPE_VEC3, what + "'s normals"));
        sameCount(normals.size(), "normals");
    }
    std::vector<float> texCoords;
    if (attribute("TEXCOORD_0") >= 0) {
        texCoords = arrays_.Floats(attribute("TEXCOORD_0"), TINYGLTF_TYPE_VEC2, what + "'s texture coordinates", true);
        sameCount(texCoords.size() / 2, "texture coordinates");
    }

    auto object = std::make_unique<TSkeletonMeshObject>(&meshObjects_);
    // Primitives of one mesh are told apart by a suffix: a mesh Body with two of them gives Body_0
    // and Body_1, with one just Body. An unnamed mesh 4 becomes "mesh 4".
    object->SetName((mesh.name.empty() ? Numbered("mesh", meshIndex) : mesh.name) +
                    (mesh.primitives.size() > 1 ? "_" + std::to_string(primitiveIndex) : ""));
    object->Node = node;
    object->BasePositions = std::move(positions);
    object->BaseNormals = std::move(normals);
    for (std::size_t t = 0; t < targetCount; ++t) {
        const std::map<std::string, int>& target = primitive.targets[t];
        TSkeletonMeshObject::TMorphTarget morph;
        const std::string name = what + "'s " + Numbered("morph target", t);
        if (const auto found = target.find("POSITION"); found != target.end()) {
            morph.Positions = vectors(arrays_.Floats(found->second, TINYGLTF_TYPE_VEC3, name, true));
            sameCount(morph.Positions.size(), "target positions");
        } else {
            // Morph targets hold displacements, so a target without positions is filled with
            // zeros, which move nothing and keep the list as long as the vertex list.
            morph.Positions.assign(vertexCount, TAffineVector{});
        }
        // Target normals are ignored when the primitive has no normals of its own. The flat step
        // below makes those from the faces and does not rearrange target normals.
        if (const auto found = target.find("NORMAL"); found != target.end() && !object->BaseNormals.empty()) {
            morph.Normals = vectors(arrays_.Floats(found->second, TINYGLTF_TYPE_VEC3, name, true));
            sameCount(morph.Normals.size(), "target normals");
        }
        object->Targets.push_back(std::move(morph));
    }
    const tinygltf::Node& source = model_.nodes[static_cast<std::size_t>(node)];
    if (source.skin >= 0) {
        Item(model_.skins, source.skin, Numbered("node", static_cast<std::size_t>(node)) + "'s skin");
        ReadSkinWeights(primitive, skeleton.Skins()[static_cast<std::size_t>(source.skin)], *object, what);
        // A primitive without joint sets keeps its default Skin, even on a node that names a skin.
        if (object->InfluencesPerVertex > 0) object->Skin = source.skin;
    }

    // The turn below swaps the last two corners, so (a, b, c) becomes (a, c, b). It has to come
    // before the flat normals, which are computed from the corner order.
    std::vector<std::uint32_t> triangles = Triangles(primitive, vertexCount, what);
    // A mirroring placement turns the faces inside out: their corners are
    // turned back.
    if (object->Skin < 0 && Determinant3(restMatrices_[static_cast<std::size_t>(node)]) < 0)
        for (std::size_t i = 0; i + 2 < triangles.size(); i += 3) std::swap(triangles[i + 1], triangles[i + 2]);

    if (object->BaseNormals.empty()) {
        // Without normals every face is flat: each corner becomes a vertex of
        // its own with the face's normal.
        std::vector<std::uint32_t> corners = triangles;
        // Lays a per-vertex list out per corner. A quad of 4 vertices with triangles (0,1,2) and
        // (0,2,3) becomes 6 entries, where 0 and 2 appear twice. Empty lists stay empty.
        const auto spread = [&](auto& list) {
            if (list.empty()) return;
            using Element = typename std::decay_t<decltype(list)>::value_type;
            std::vector<Element> spreadList;
            spreadList.reserve(corners.size());
            for (const std::uint32_t c : corners) spreadList.push_back(list[c]);
            list = std::move(spreadList);
        };
        // Charged before the copies are made. Per corner it counts the position, the normal and
        // one position for each morph target, plus 8 bytes for two texture coordinate floats.
        arrays_.Charge(corners.size() * (sizeof(TAffineVector) * (2 + targetCount) + 8), what + "'s flat faces");
        spread(object->BasePositions);
        for (auto& morph : object->Targets) spread(morph.Positions);
        std::vector<float> spreadTexCoords;
        if (!texCoords.empty()) {
            for (const std::uint32_t c : corners)
                spreadTexCoords.insert(spreadTexCoords.end(), {texCoords[2 * c], texCoords[2 * c + 1]});
            texCoords = std::move(spreadTexCoords);
        }
        // Joints and weights come in blocks of influences entries per vertex, so whole blocks are
        // copied: with 4 influences, corner 5 takes entries 20 to 23.
        if (object->InfluencesPerVertex > 0) {
            const auto influences = static_cast<std::size_t>(object->InfluencesPerVertex);
            std::vector<int> joints;
            std::vector<float> weights;
            for (const std::uint32_t c : corners) {
                joints.insert(joints.end(), object->Joints.begin() + static_cast<std::ptrdiff_t>(c * influences),
                              object->Joints.begin() + static_cast<std::ptrdiff_t>((c + 1) * influences));
                weights.insert(weights.end(),
                               object->JointWeights.begin() + static_cast<std::ptrdiff_t>(c * influences),
                               object->JointWeights.begin() + static_cast<std::ptrdiff_t>((c + 1) * influences));
            }
            object->Joints = std::move(joints);
            object->JointWeights = std::move(weights);
        }
        object->BaseNormals.resize(corners.size());
        // After the spread, corners i to i + 2 are the three vertices of one triangle. The normals
        // come from the base positions, without any morph target applied.
        for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
            const TAffineVector* p = &object->BasePositions[i];
            const TAffineVector n = VectorNormalize(VectorCrossProduct(p[1] - p[0], p[2] - p[0]));
            object->BaseNormals[i] = object->BaseNormals[i + 1] = object->BaseNormals[i + 2] = n;
        }
        // The vertices now stand in corner order, so the triangles simply count up from 0. The old
        // indices would point at the wrong vertices.
        for (std::size_t i = 0; i < corners.size(); ++i) triangles[i] = static_cast<std::uint32_t>(i);
    }

    if (!texCoords.empty()) {
        TAffineVectorList& list = object->TexCoords();
        list.SetCount(static_cast<int>(texCoords.size() / 2));
        // glTF's v runs down from the picture's top row, OpenGL's t up from its bottom row.
        for (int i = 0; i < list.Count(); ++i)
            list.List()[i] = {texCoords[2 * static_cast<std::size_t>(i)],
                              1 - texCoords[2 * static_cast<std::size_t>(i) + 1], 0};
    }
    object->SetMode(mmFaceGroups);
    auto& group = object->FaceGroups().Add<TFGVertexIndexList>();
    group.SetMode(fgTriangles);
    // This is where materials get read, so a material that no primitive refers to is not decoded
    // or handed over. A primitive without one gets an empty name.
    group.SetMaterialName(primitive.material >= 0 ? MaterialName(primitive.material) : std::string());
    TIntegerList& indices = group.VertexIndices();
    indices.SetCount(static_cast<int>(triangles.size()));
    std::copy(triangles.begin(), triangles.end(), indices.List());
    objects.push_back(std::move(object));
}

// ---- materials ----

std::vector<unsigned char> GltfModelBuilder::PictureBytes(int imageIndex, const std::string& what) {
    // A bad image index raises EInvalidModelData, which MaterialName does not catch. A picture
    // that could not be found raises ETextureError below, which it may tolerate.
    const tinygltf::Image& image = Item(model_.images, imageIndex, what + "'s picture");
    if (image.bufferView >= 0) {
        const auto bytes = arrays_.ViewBytes(image.bufferView, what + "'s picture");
        return {bytes.begin(), bytes.end()};
    }
    // Here the image holds the still encoded bytes of the picture file, which MaterialName passes
    // on to DecodePicture.
    if (image.as_is && !image.image.empty()) return image.image;
    throw ETextureError("Cannot load picture " + QuotedExcerpt(image.uri.empty() ? image.name : image.uri) +
                        ": there is no such file beside \"" + fileName_ + "\"");
}

// Reads the material on its first use and returns the name its face groups must carry. Later calls
// with the same index return the stored name, which may differ from the one in the file.
std::string GltfModelBuilder::MaterialName(int index) {
    if (const auto found = materialByIndex_.find(index); found != materialByIndex_.end())
        return materials[found->second].name;
    const tinygltf::Material& source = Item(model_.materials, index, "a primitive's material");
    const std::string what = Numbered("material", static_cast<std::size_t>(index));
    PendingMaterial material;
    material.name = source.name.empty() ? "Material" + std::to_string(index) : source.name;
    // If materials 0 and 3 are both called Wood and 0 is used first, material 3 is handed over as
    // Wood_3. Without the suffix, the library step would take the second for the first and drop
    // it.
    if (!materialNames_.insert(material.name).second) {
        material.name += "_" + std::to_string(index);
        materialNames_.insert(material.name);
    }
    const auto factor =
        NumbersOr<4>(source.pbrMetallicRoughness.baseColorFactor, {1, 1, 1, 1}, what + "'s base colour");
    // Only the three colour parts go through the curve; alpha is a coverage value and is just
    // clamped to 0 to 1.
    material.colour = {LinearToDrawnColour(factor[0]), LinearToDrawnColour(factor[1]), LinearToDrawnColour(factor[2]),
                       static_cast<float>(std::clamp(factor[3], 0.0, 1.0))};
    const int textureIndex = source.pbrMetallicRoughness.baseColorTexture.index;
    if (textureIndex >= 0) {
        const tinygltf::Texture& texture = Item(model_.textures, textureIndex, what + "'s base colour texture");
        if (texture.source >= 0) {
            const tinygltf::Image& image = Item(model_.images, texture.source, what + "'s texture");
            // A data URI contains the picture itself and would be useless in a message, so such an
            // image goes by its name or, failing that, by a label such as "image 2". The rfind at
            // position 0 is a test for the prefix.
            material.pictureName =
                image.uri.empty() || image.uri.rfind("data:", 0) == 0
                    ? (image.name.empty() ? Numbered("image", static_cast<std::size_t>(texture.source)) : image.name)
                    : image.uri;
            try {
                const std::vector<unsigned char> bytes = PictureBytes(texture.source, what);
                // Within the picture memory left, as every picture of the run.
                material.picture = PictureToBitmap24(DecodePicture(bytes.data(), bytes.size(),
                                                                   fileName_ + ", " + material.pictureName,
                                                                   MaxPictureSide(), PictureMemoryLeft()));
            } catch (const ETextureError& error) {
                if (!tolerateMissingPictures_) throw;
                // Kept until LoadFromStream reports it through OnMissingTexture. The material
                // itself is still stored, with its colour.
                material.pictureFailure = error.what();
            }
        }
    }
    materials.push_back(std::move(material));
    materialByIndex_[index] = materials.size() - 1;
    return materials.back().name;
}

// ---- animations ----

TAnimationChannel GltfModelBuilder::ReadChannel(const tinygltf::Animation& animation,
                                                const tinygltf::AnimationChannel& source, const std::string& what,
                                                std::size_t& keys) {
    const tinygltf::AnimationSampler& sampler = Item(animation.samplers, source.sampler, what + "'s sampler");
    // ReadAnimations lets a node number that is out of range through to here, where it raises an
    // error.
    Item(model_.nodes, source.target_node, what + "'s node");
    TAnimationChannel channel;
    channel.Node = source.target_node;
    // An absent interpolation counts as LINEAR, the default in glTF.
    if (sampler.interpolation.empty() || sampler.interpolation == "LINEAR")
        channel.Interpolation = TKeyInterpolation::Linear;
    else if (sampler.interpolation == "STEP") channel.Interpolation = TKeyInterpolation::Step;
    else if (sampler.interpolation == "CUBICSPLINE") channel.Interpolation = TKeyInterpolation::CubicSpline;
    else
        throw EInvalidModelData(what + " has the interpolation " + QuotedExcerpt(sampler.interpolation) +
                                ", which glTF does not define");

    int type = TINYGLTF_TYPE_VEC3;
    if (source.target_path == "translation") channel.Path = TChannelPath::Translation;
    else if (source.target_path == "scale") channel.Path = TChannelPath::Scale;
    else if (source.target_path == "rotation") {
        channel.Path = TChannelPath::Rotation;
        channel.Width = 4;
        type = TINYGLTF_TYPE_VEC4;
    } else {
        // Weights is the one path left, as ReadAnimations has filtered out unknown ones. It has
        // also skipped nodes without weights, so the width is at least 1.
        channel.Path = TChannelPath::Weights;
        channel.Width = static_cast<int>(skeleton.Nodes()[static_cast<std::size_t>(source.target_node)].Weights.size());
        type = TINYGLTF_TYPE_SCALAR;
    }

    const std::vector<float> times = arrays_.Floats(sampler.input, TINYGLTF_TYPE_SCALAR, what + "'s key times");
    if (times.empty()) throw EInvalidModelData(what + " has no keys");
    // A running total over all channels of all animations, so that many small channels cannot pass
    // the limit together.
    keys += times.size();
    if (keys > kMaxGltfAnimationKeys)
        throw EInvalidModelData("the animations have more than " + std::to_string(kMaxGltfAnimationKeys) + " keys");
    // Times must rise strictly; equal neighbours would leave an interval of length 0. Written with
    // a negation so that a NaN is refused too.
    for (std::size_t k = 1; k < times.size(); ++k)
        if (!(times[k] > times[k - 1])) throw EInvalidModelData(what + "'s key times do not increase");
    const std::vector<float> values =
        arrays_.Floats(sampler.output, type, what + "'s values",
                       channel.Path != TChannelPath::Translation && channel.Path != TChannelPath::Scale);
    // A cubic spline key stores an in-tangent, a value and an out-tangent. A rotation then takes 4
    // * 3 = 12 numbers per key, and 10 keys need 120 values.
    const std::size_t perKey =
        static_cast<std::size_t>(channel.Width) * (channel.Interpolation == TKeyInterpolation::CubicSpline ? 3 : 1);
    if (values.size() != times.size() * perKey)
        throw EInvalidModelData(what + " has " + std::to_string(values.size()) + " values for " +
                                std::to_string(times.size()) + " keys of " + std::to_string(perKey));
    // Charged as doubles, the type the floats are widened to in the two assignments below.
    arrays_.Charge((times.size() + values.size()) * sizeof(double), what);
    channel.Times.assign(times.begin(), times.end());
    channel.Values.assign(values.begin(), values.end());
    return channel;
}

void GltfModelBuilder::ReadAnimations() {
    std::size_t keys = 0;
    for (std::size_t a = 0; a < model_.animations.size(); ++a) {
        const tinygltf::Animation& source = model_.animations[a];
        TSkeletonAnimation animation;
        animation.Name = source.name.empty() ? Numbered("animation", a) : source.name;
        for (std::size_t c = 0; c < source.channels.size(); ++c) {
            const tinygltf::AnimationChannel& channel = source.channels[c];
            // Other paths come from extensions; a node placed by its matrix is not
            // animated.
            const std::string& path = channel.target_path;
            // Skipped without an error, so a file that uses such an extension still loads with its
            // other channels.
            if (path != "translation" && path != "rotation" && path != "scale" && path != "weights") continue;
            // Weights of a node that shows no morphed mesh move nothing.
            if (channel.target_node >= 0 && static_cast<std::size_t>(channel.target_node) < model_.nodes.size()) {
                const TSkeletonNode& node = skeleton.Nodes()[static_cast<std::size_t>(channel.target_node)];
                if (node.HasMatrix || (path == "weights" && node.Weights.empty())) continue;
            }
            animation.Channels.push_back(
                ReadChannel(source, channel, Numbered("animation", a) + ", " + Numbered("channel", c), keys));
        }
        // Added even when all its channels were skipped, so the animations keep the file's order
        // and number.
        skeleton.Animations().push_back(std::move(animation));
    }
    // Needs the complete list of animations. The frame count it leads to is compared with the
    // limit straight afterwards.
    skeleton.BuildFrames();
    if (skeleton.FrameCount() > kMaxGltfFrames)
        throw EInvalidModelData("the animations have " + std::to_string(skeleton.FrameCount()) + " frames, more than " +
                                std::to_string(kMaxGltfFrames));
}

}  // namespace

// ---- the hand-over ----

void TGLGLTFVectorFile::LoadFromStream(std::istream& stream) {
    const std::string bytes = ReadStream(stream);
    // Binary glTF files start with these four bytes. Input shorter than that compares unequal and
    // is parsed as text.
    const bool binary = bytes.compare(0, 4, "glTF") == 0;
    // The folder of the model, for the files a glTF refers to by relative name. It is empty when
    // the resource name has no folder part.
    const std::filesystem::path folder = std::filesystem::path(ResourceName()).parent_path();
    const tinygltf::Model model = ParseGltf(bytes, binary, folder);

    TGLBaseMesh& owner = Owner();
    GltfModelBuilder builder(model, bytes.size(), ResourceName(), owner.MeshObjects(), owner.TolerateMissingTextures());
    // Runs to its end before the mesh's skeleton or library is changed, since it throws on bad
    // input.
    builder.Build();

    // Complete: now the mesh sees it.
    owner.Skeleton() = std::move(builder.skeleton);
    // Taken afresh because the rest pose used inside Build was made before ReadMesh stored the
    // morph weights in the nodes.
    const TSkeletonPose rest = owner.Skeleton().RestPose();
    for (auto& object : builder.objects) {
        // Posed before it is added, using the skeleton that now belongs to the mesh.
        object->ApplyPose(owner.Skeleton(), rest);
        owner.MeshObjects().Add(std::move(object));
    }
    if (TGLMaterialLibrary* library = owner.MaterialLibrary()) {
        for (PendingMaterial& pending : builder.materials) {
            // A material already in the library wins over the file's. Its pending picture is then
            // dropped, and a failed one is not reported.
            if (library->LibMaterialByName(pending.name)) continue;
            TGLMaterial& material = library->Add(pending.name)->Material();
            material.FrontProperties().SetDiffuse(pending.colour);
            material.FrontProperties().SetAmbient(pending.colour);
            if (pending.picture) {
                // Moves the decoded picture out, so the pending material must not be read for it
                // again.
                material.Texture().Image().Assign(std::move(*pending.picture));
                material.Texture().SetEnabled(true);
                material.Texture().SetTextureMode(tmModulate);
            } else if (!pending.pictureFailure.empty() && owner.OnMissingTexture) {
                owner.OnMissingTexture(&owner, pending.pictureName, pending.name, pending.pictureFailure);
            }
        }
    }
    // Comes last because it draws on the skeleton handed over above.
    owner.FillAnimationsFromSkeleton();
}
