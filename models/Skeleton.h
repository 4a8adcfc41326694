#pragma once
// The skeleton of a bone-animated model (read from glTF): its node tree with
// each node's rest placement, its skins, its named animations, and the frames
// an actor steps through.
//
//   - TSkeletonNode, TSkin, TAnimationChannel, TSkeletonAnimation: the data
//   - TSkeleton: frames from key times, and poses (node matrices and morph
//     weights) at a frame, between two frames, or at rest
//   - SampleChannel, QuaternionSlerp: the samplers (LINEAR, STEP, CUBICSPLINE)
//
// Frames: every key time of an animation (the times of all its channels
// together) is a frame that lasts until the next key time; the animation's
// last key time is its end, where a loop starts over, so it is no frame of its
// own. An animation of a single key time is one frame that lasts no time.
// Frames are numbered over all animations in their order, like the frames of
// a morph-animated model.
//
// Poses are in the model's own axes, those of the other formats: glTF's up
// (+y) becomes z up and its front (+z) the model's front, +x, where MD2
// characters face; glTF's +x becomes +y.

#include <array>
#include <string>
#include <vector>

// A 4 x 4 matrix of doubles, column after column (as glTF stores them).
using TMatrix4d = std::array<double, 16>;

TMatrix4d IdentityMatrix4d();
TMatrix4d Multiply(const TMatrix4d& a, const TMatrix4d& b);
// The matrix that turns glTF's axes (y up, z to the front) into the model's
// (z up, x to the front).
TMatrix4d GltfToModelAxes();

// Translation, rotation (quaternion x, y, z, w) and scale of a node.
struct TNodePlacement {
    std::array<double, 3> Translation{0, 0, 0};
    std::array<double, 4> Rotation{0, 0, 0, 1};
    std::array<double, 3> Scale{1, 1, 1};

    TMatrix4d Matrix() const;
};

struct TSkeletonNode {
    std::string Name;
    int Parent = -1;
    // A node placed by a matrix instead of its placement; animations leave it.
    bool HasMatrix = false;
    TMatrix4d Matrix = IdentityMatrix4d();
    TNodePlacement Rest;
    // The morph weights of the node's mesh when no animation sets them.
    std::vector<double> Weights;
};

struct TSkin {
    std::vector<int> Joints;                     // nodes
    std::vector<TMatrix4d> InverseBindMatrices;  // one per joint
};

enum class TKeyInterpolation { Linear, Step, CubicSpline };
enum class TChannelPath { Translation, Rotation, Scale, Weights };

// One animated property of one node with its keys.
struct TAnimationChannel {
    int Node = 0;
    TChannelPath Path = TChannelPath::Translation;
    TKeyInterpolation Interpolation = TKeyInterpolation::Linear;
    std::vector<double> Times;   // strictly increasing
    std::vector<double> Values;  // Width per key (CUBICSPLINE: in-tangent, value, out-tangent)
    int Width = 3;               // 3 (translation, scale), 4 (rotation), the weight count
};

struct TSkeletonAnimation {
    std::string Name;
    std::vector<TAnimationChannel> Channels;
};

// The value of a channel at time (clamped to its first and last key), Width
// numbers into out. Rotations come out of unit length: LINEAR keys are
// interpolated the short way round; CUBICSPLINE keys follow their spline as the
// file gives its values and tangents, then are normalised.
void SampleChannel(const TAnimationChannel& channel, double time, double* out);
// Spherical interpolation of unit quaternions the short way round (from a
// towards b or towards -b, whichever is nearer), normalised.
std::array<double, 4> QuaternionSlerp(const std::array<double, 4>& a, const std::array<double, 4>& b, double t);

struct TSkeletonFrame {
    int Animation = 0;
    double Time = 0;      // the key time the frame starts at
    double Duration = 0;  // seconds until the next key time or the animation's end
};

// Every node's matrix in the model's axes and every node's morph weights.
struct TSkeletonPose {
    std::vector<TMatrix4d> Matrices;
    std::vector<std::vector<double>> Weights;
};

class TSkeleton {
public:
    // The frames of the animations, or the count set by SetFrameCount for a
    // skeleton without animations.
    int FrameCount() const;
    void SetFrameCount(int count) { frameCount_ = count < 0 ? 0 : count; }
    void Clear();

    std::vector<TSkeletonNode>& Nodes() { return nodes_; }
    const std::vector<TSkeletonNode>& Nodes() const { return nodes_; }
    std::vector<TSkin>& Skins() { return skins_; }
    const std::vector<TSkin>& Skins() const { return skins_; }
    std::vector<TSkeletonAnimation>& Animations() { return animations_; }
    const std::vector<TSkeletonAnimation>& Animations() const { return animations_; }

    // Makes the frames from the animations' key times (call after filling
    // them). Key times closer than kSameKeyTime count as one.
    void BuildFrames();
    static constexpr double kSameKeyTime = 1e-6;
    const std::vector<TSkeletonFrame>& Frames() const { return frames_; }
    // The first and last frame of an animation.
    int FirstFrame(int animation) const { return firstFrames_.at(static_cast<std::size_t>(animation)); }
    int LastFrame(int animation) const;
    // Seconds from the frame's key time to the next (0 outside the frames).
    double FrameDuration(int frame) const;

    // The nodes at rest (no animation).
    TSkeletonPose RestPose() const;
    // An animation at a time of its own.
    TSkeletonPose PoseAt(int animation, double time) const;
    // Frame `frame` on its way to frame `next` by delta (0 .. 1): the
    // animation played on through the frame when next follows it in its
    // animation (or starts it over after its last frame), else the poses of
    // both frames blended.
    TSkeletonPose PoseBetween(int frame, int next, double delta) const;

private:
    struct LocalPose {
        std::vector<TNodePlacement> placements;
        std::vector<std::vector<double>> weights;
    };
    LocalPose RestLocal() const;
    LocalPose LocalAt(int animation, double time) const;
    TSkeletonPose Compose(const LocalPose& local) const;

    int frameCount_ = 0;
    std::vector<TSkeletonNode> nodes_;
    std::vector<TSkin> skins_;
    std::vector<TSkeletonAnimation> animations_;
    std::vector<TSkeletonFrame> frames_;
    std::vector<int> firstFrames_;
};
