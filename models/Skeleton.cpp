/*
 * Turns keyed node animations into node matrices and morph weights. A pose starts from the nodes'
 * rest placements, the channels sampled at one time overwrite parts of it, and Compose multiplies
 * the result down the parent chain into the model's axes. Stepping by frame relies on the tables
 * BuildFrames makes, so it has to run again whenever the animations' key times change. Posing at a
 * plain time reads the animations directly and needs no frames.
 */
#include "models/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <functional>

TMatrix4d IdentityMatrix4d() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// For column vectors the product applies b first and then a, which is why Compose puts the parent
// on the left.
TMatrix4d Multiply(const TMatrix4d& a, const TMatrix4d& b) {
    TMatrix4d product{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
            product[column * 4 + row] = sum;
        }
    return product;
}

// The axes are swapped in a cycle (determinant +1), so handedness and the winding of faces stay as
// they were.
TMatrix4d GltfToModelAxes() {
    // glTF's front (+z) becomes the model's front (+x, where an MD2 character
    // faces), its up (+y) the model's up (+z), and its +x (the figure's left)
    // the model's +y (left of +x with z up). Columns: where x, y and z go.
    return {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
}

// The rotation terms hold for a unit quaternion only. For {0, 0, 0.7071, 0.7071} the first column
// comes to (0, 1, 0): x goes to y, a quarter turn about z.
TMatrix4d TNodePlacement::Matrix() const {
    const auto [x, y, z, w] = Rotation;
    TMatrix4d m{1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),     0,
                2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),     0,
                2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y), 0,
                Translation[0],          Translation[1],          Translation[2],          1};
    // Scaling whole columns puts the scale before the rotation: a point is scaled along the node's
    // own axes, then turned, then moved. The translation column is left out so that scale does not
    // shift the node.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) m[column * 4 + row] *= Scale[static_cast<std::size_t>(column)];
    return m;
}

namespace {

using Quaternion = std::array<double, 4>;

Quaternion Normalized(Quaternion q) {
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Written as a negated comparison so that a NaN length also ends in the identity rotation, as
    // zero and infinite lengths do.
    if (!(length > 0) || !std::isfinite(length)) return {0, 0, 0, 1};
    for (double& c : q) c /= length;
    return q;
}

}  // namespace

// Expects unit quaternions, as the dot product is used as the cosine of the angle between them.
// From no turn to a quarter turn about z at t = 0.5, the cosine is 0.7071 and both weights are
// 0.5412, giving {0, 0, 0.3827, 0.9239}, an eighth turn.
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, double t) {
    Quaternion to = b;
    double cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same turn: go towards the one nearer to a.
    if (cosine < 0) {
        for (double& c : to) c = -c;
        cosine = -cosine;
    }
    // Linear weights serve for angles below about 0.032 radians; the normalisation at the end
    // restores the unit length they lose.
    double wa = 1 - t, wb = t;
    // Nearly the same turn: the sine below would lose its precision.
    if (cosine < 0.9995) {
        const double angle = std::acos(cosine);
        const double sine = std::sin(angle);
        wa = std::sin((1 - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    Quaternion result;
    for (std::size_t i = 0; i < 4; ++i) result[i] = wa * a[i] + wb * to[i];
    return Normalized(result);
}

void SampleChannel(const TAnimationChannel& channel, double time, double* out) {
    const std::size_t width = static_cast<std::size_t>(channel.Width);
    const bool cubic = channel.Interpolation == TKeyInterpolation::CubicSpline;
    const std::size_t stride = cubic ? 3 * width : width;
    const std::size_t valueOffset = cubic ? width : 0;
    // A cubic key holds three groups of Width numbers with the value in the middle. With Width 3
    // the stride is 9, so the value of key 2 starts at 2 * 9 + 3 = 21.
    const auto value = [&](std::size_t key) { return channel.Values.data() + key * stride + valueOffset; };
    const bool rotation = channel.Path == TChannelPath::Rotation;
    // Run on every path that writes a value, because keys copied as stored and spline results need
    // not be of unit length.
    const auto finish = [&] {
        if (!rotation) return;
        const Quaternion q = Normalized({out[0], out[1], out[2], out[3]});
        std::copy(q.begin(), q.end(), out);
    };

    const std::vector<double>& times = channel.Times;
    const std::size_t n = times.size();
    if (n == 0) return;
    if (n == 1 || time <= times.front()) {
        std::copy_n(value(0), width, out);
        return finish();
    }
    if (time >= times.back()) {
        std::copy_n(value(n - 1), width, out);
        return finish();
    }
    // The clamps above leave time strictly between the first and last key, so k + 1 is a valid key
    // too. With keys 0, 1, 2 and time 1, upper_bound finds index 2, k is 1 and u is 0. Strictly
    // increasing times keep the span above zero.
    const std::size_t k =
        static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
    const double span = times[k + 1] - times[k];
    const double u = (time - times[k]) / span;
    const double* a = value(k);
    const double* b = value(k + 1);
    switch (channel.Interpolation) {
        case TKeyInterpolation::Step: std::copy_n(a, width, out); break;
        case TKeyInterpolation::Linear:
            if (rotation) {
                const Quaternion q = QuaternionSlerp({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, u);
                std::copy(q.begin(), q.end(), out);
            } else {
                for (std::size_t i = 0; i < width; ++i) out[i] = a[i] + (b[i] - a[i]) * u;
            }
            break;
        case TKeyInterpolation::CubicSpline: {
            // Hermite spline: the out-tangent of key k and the in-tangent of
            // key k + 1, both per second, scaled to the span.
            const double u2 = u * u, u3 = u2 * u;
            // At u = 0 only h00 is 1 and the rest are 0, at u = 1 only h01 is, so the curve meets
            // both keys exactly. Halfway the weights are 0.5, 0.125, 0.5 and -0.125.
            const double h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
            // The tangents lie on either side of a key's value, so stepping one width forward or
            // back from it reaches them.
            const double* outTangent = a + width;
            const double* inTangent = b - width;
            for (std::size_t i = 0; i < width; ++i)
                out[i] = h00 * a[i] + h10 * span * outTangent[i] + h01 * b[i] + h11 * span * inTangent[i];
            break;
        }
    }
    finish();
}

int TSkeleton::FrameCount() const { return frames_.empty() ? frameCount_ : static_cast<int>(frames_.size()); }

void TSkeleton::Clear() {
    frameCount_ = 0;
    nodes_.clear();
    skins_.clear();
    animations_.clear();
    frames_.clear();
    firstFrames_.clear();
}

// Channels with keys {0, 1} and {0, 0.5, 1} merge to 0, 0.5, 1 and give two frames of 0.5 seconds
// each, starting at 0 and 0.5.
void TSkeleton::BuildFrames() {
    frames_.clear();
    firstFrames_.clear();
    for (std::size_t a = 0; a < animations_.size(); ++a) {
        std::vector<double> times;
        for (const TAnimationChannel& channel : animations_[a].Channels)
            times.insert(times.end(), channel.Times.begin(), channel.Times.end());
        std::sort(times.begin(), times.end());
        std::vector<double> keys;
        for (const double t : times)
            if (keys.empty() || t - keys.back() > kSameKeyTime) keys.push_back(t);
        // An animation without keys still gets one frame at time 0, so each animation owns at
        // least one frame and its first frame never lies beyond its last.
        if (keys.empty()) keys.push_back(0);

        firstFrames_.push_back(static_cast<int>(frames_.size()));
        const int animation = static_cast<int>(a);
        if (keys.size() == 1) frames_.push_back({animation, keys[0], 0});
        for (std::size_t k = 0; k + 1 < keys.size(); ++k)
            frames_.push_back({animation, keys[k], keys[k + 1] - keys[k]});
    }
}

// The animation ends just before the next one's first frame, or at the end of the table if it is
// the last. With first frames {0, 2} and 5 frames in all, the last frames are 1 and 4.
int TSkeleton::LastFrame(int animation) const {
    const std::size_t next = static_cast<std::size_t>(animation) + 1;
    return (next < firstFrames_.size() ? firstFrames_[next] : static_cast<int>(frames_.size())) - 1;
}

double TSkeleton::FrameDuration(int frame) const {
    if (frame < 0 || frame >= static_cast<int>(frames_.size())) return 0;
    return frames_[static_cast<std::size_t>(frame)].Duration;
}

TSkeleton::LocalPose TSkeleton::RestLocal() const {
    LocalPose local;
    local.placements.reserve(nodes_.size());
    local.weights.reserve(nodes_.size());
    for (const TSkeletonNode& node : nodes_) {
        local.placements.push_back(node.Rest);
        local.weights.push_back(node.Weights);
    }
    return local;
}

// An animation index out of range gives the rest pose. Properties without a channel keep their
// rest values, and if two channels drive the same property of a node, the later one wins. Each
// channel's Node must be a valid index into the nodes.
TSkeleton::LocalPose TSkeleton::LocalAt(int animation, double time) const {
    LocalPose local = RestLocal();
    if (animation < 0 || animation >= static_cast<int>(animations_.size())) return local;
    std::vector<double> value;
    for (const TAnimationChannel& channel : animations_[static_cast<std::size_t>(animation)].Channels) {
        const auto node = static_cast<std::size_t>(channel.Node);
        value.resize(static_cast<std::size_t>(channel.Width));
        SampleChannel(channel, time, value.data());
        TNodePlacement& placement = local.placements[node];
        switch (channel.Path) {
            case TChannelPath::Translation: std::copy_n(value.begin(), 3, placement.Translation.begin()); break;
            case TChannelPath::Rotation: std::copy_n(value.begin(), 4, placement.Rotation.begin()); break;
            case TChannelPath::Scale: std::copy_n(value.begin(), 3, placement.Scale.begin()); break;
            // Replaces the whole list, so the number of weights becomes the channel's Width,
            // whatever the node had at rest.
            case TChannelPath::Weights: local.weights[node] = value; break;
        }
    }
    return local;
}

TSkeletonPose TSkeleton::Compose(const LocalPose& local) const {
    TSkeletonPose pose;
    // Sized before the recursion starts, since matrixOf returns references into this vector and
    // growing it later would leave them dangling.
    pose.Matrices.resize(nodes_.size());
    pose.Weights = local.weights;
    std::vector<char> done(nodes_.size(), 0);
    const TMatrix4d axes = GltfToModelAxes();
    // Parents before children; the reader has made sure that the tree has no
    // cycles and a bounded depth.
    const std::function<const TMatrix4d&(std::size_t)> matrixOf = [&](std::size_t n) -> const TMatrix4d& {
        // Nodes may be stored in any order: a child met first computes its parent, and this check
        // then reuses that matrix instead of working it out again.
        if (done[n]) return pose.Matrices[n];
        const TSkeletonNode& node = nodes_[n];
        const TMatrix4d own = node.HasMatrix ? node.Matrix : local.placements[n].Matrix();
        // Only roots are multiplied by the axes; their descendants inherit the change through the
        // parent chain, so it is applied exactly once.
        pose.Matrices[n] = Multiply(node.Parent < 0 ? axes : matrixOf(static_cast<std::size_t>(node.Parent)), own);
        done[n] = 1;
        return pose.Matrices[n];
    };
    for (std::size_t n = 0; n < nodes_.size(); ++n) matrixOf(n);
    return pose;
}

TSkeletonPose TSkeleton::RestPose() const { return Compose(RestLocal()); }

TSkeletonPose TSkeleton::PoseAt(int animation, double time) const { return Compose(LocalAt(animation, time)); }

TSkeletonPose TSkeleton::PoseBetween(int frame, int next, double delta) const {
    const int count = static_cast<int>(frames_.size());
    if (frame < 0 || frame >= count) return RestPose();
    const TSkeletonFrame& from = frames_[static_cast<std::size_t>(frame)];
    const bool follows =
        next == frame + 1 && next < count && frames_[static_cast<std::size_t>(next)].Animation == from.Animation;
    const bool startsOver = frame == LastFrame(from.Animation) && next == FirstFrame(from.Animation);
    // A next that is out of range or the frame itself holds the pose at the frame's key time,
    // whatever delta is.
    if (next < 0 || next >= count || next == frame || follows || startsOver) {
        // A frame at 0.5 lasting 0.5 seconds with delta 0.25 is posed at 0.625. Starting over also
        // runs towards the animation's end time, not back to its first key.
        const double time = follows || startsOver ? from.Time + delta * from.Duration : from.Time;
        return PoseAt(from.Animation, time);
    }
    // Frames of different places (a bounce back, a switch to another
    // animation): the two poses blended node by node.
    const TSkeletonFrame& to = frames_[static_cast<std::size_t>(next)];
    // Blending local placements rather than finished matrices lets the joints turn through the
    // change, with children following their parents. Nodes placed by a matrix are not affected by
    // the blend, as Compose ignores their placement.
    LocalPose a = LocalAt(from.Animation, from.Time);
    const LocalPose b = LocalAt(to.Animation, to.Time);
    for (std::size_t n = 0; n < a.placements.size(); ++n) {
        TNodePlacement& p = a.placements[n];
        const TNodePlacement& q = b.placements[n];
        for (std::size_t i = 0; i < 3; ++i) {
            p.Translation[i] += (q.Translation[i] - p.Translation[i]) * delta;
            p.Scale[i] += (q.Scale[i] - p.Scale[i]) * delta;
        }
        p.Rotation = QuaternionSlerp(p.Rotation, q.Rotation, delta);
        // Weight lists of different lengths cannot be paired, so the first frame's weights then
        // stay as they are.
        if (a.weights[n].size() == b.weights[n].size())
            for (std::size_t i = 0; i < a.weights[n].size(); ++i)
                a.weights[n][i] += (b.weights[n][i] - a.weights[n][i]) * delta;
    }
    return Compose(a);
}
