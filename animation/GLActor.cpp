/*
 * Moves an actor through its frames and shapes its mesh for drawing. DoProgress turns elapsed time
 * into a fraction of the current frame and passes whole units to StepFrames, which asks
 * UpcomingFrame where to go and SetCurrentFrame to go there; skeleton frames with key times take
 * ProgressByKeyTimes instead. PrepareDrawnGeometry blends towards the same UpcomingFrame, so what
 * is drawn leads into the next step. A smooth switch waits in pendingAnimation_, a pointer into
 * the actor's own list that is dropped when its item is destroyed.
 */
#include "animation/GLActor.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/Exceptions.h"
#include "models/SkeletonMeshObject.h"

TGLActor::TGLActor() : animations_(std::make_unique<TActorAnimations>(this)) {
    // The shown vertices are recomputed from the frame state at every drawing.
    SetObjectStyle(ObjectStyle() | osDirectDraw);
}

TGLActor::~TGLActor() {
    pendingAnimation_ = nullptr;
    // The items call AnimationDestroying as they go, which reads pendingAnimation_. That field is
    // declared after animations_, so leaving this to member destruction would have them read a
    // field whose lifetime is over.
    animations_.reset();
}

void TGLActor::SetOptions(TGLActorOptions options) {
    if (options == options_) return;
    options_ = options;
    StructureChanged();
}

int TGLActor::FrameCount() const {
    switch (reference_) {
        case aarMorph: return MeshObjects().MorphTargetCount();
        case aarSkeleton: return Skeleton().FrameCount();
        case aarNone: break;
    }
    return 0;
}

// ---- frame state ----

void TGLActor::SetStartFrame(int v) {
    if (v >= 0 && v < FrameCount() && v != startFrame_) startFrame_ = v;
    if (startFrame_ > endFrame_) endFrame_ = startFrame_;
    if (startFrame_ > currentFrame_) SetCurrentFrame(startFrame_);
}

void TGLActor::SetEndFrame(int v) {
    if (v >= 0 && v < FrameCount() && v != endFrame_) endFrame_ = v;
    if (endFrame_ < currentFrame_) SetCurrentFrame(endFrame_);
}

void TGLActor::SetCurrentFrame(int v) {
    if (v == currentFrame_) return;
    const int frameCount = FrameCount();
    if (v > frameCount - 1) {
        currentFrame_ = frameCount - 1;
    } else if (v < 0) {
        currentFrame_ = 0;
    } else {
        currentFrame_ = v;
    }
    // The old fraction belonged to the frame just left. A caller that wants one for the new frame
    // sets it afterwards, as DoProgress and FollowAnimationOf do.
    currentFrameDelta_ = 0;
    // Modes change on arrival: bouncing forward in 3..7, reaching 7 turns the mode backward, so
    // UpcomingFrame then gives 6.
    switch (animationMode_) {
        case aamPlayOnce:
            if (currentFrame_ == endFrame_) animationMode_ = aamNone;
            break;
        case aamBounceForward:
            if (currentFrame_ == endFrame_) animationMode_ = aamBounceBackward;
            break;
        case aamBounceBackward:
            if (currentFrame_ == startFrame_) animationMode_ = aamBounceForward;
            break;
        default: break;
    }
    StructureChanged();
    if (OnFrameChanged) OnFrameChanged(*this);
}

// ---- stepping ----

int TGLActor::UpcomingFrame() const {
    const int k = currentFrame_, s = startFrame_, e = endFrame_;
    switch (animationMode_) {
        case aamNone:
        case aamPlayOnce:
            if (pendingAnimation_) return pendingAnimation_->StartFrame();
            return k + 1 > e ? e : k + 1;
        case aamLoop:
        case aamBounceForward: {
            if (pendingAnimation_) return pendingAnimation_->StartFrame();
            if (k + 1 <= e) return k + 1;
            // From k == e this is s. A k beyond the end keeps its overshoot: in 3..7, 9 gives 5,
            // while 20 gives 16, which is cut to 7. The backward case below mirrors this, so there
            // 1 gives 5.
            const int wrapped = s + (k - e);
            return wrapped > e ? e : wrapped;
        }
        case aamBounceBackward: {
            if (pendingAnimation_) return pendingAnimation_->StartFrame();
            if (k - 1 >= s) return k - 1;
            const int wrapped = e - (s - k);
            return wrapped < s ? s : wrapped;
        }
    }
    VELDT_ASSERT(false);
    return 0;
}

void TGLActor::StepFrames(int n) {
    while (n > 0) {
        // Asked anew for each step, since the one before may have turned a bounce: from 2 going
        // forward in 0..3, three steps give 3, 2, 1.
        SetCurrentFrame(UpcomingFrame());
        --n;
        // Both events test where the step ended, not whether the frame moved; in a one-frame range
        // both fire, the end first.
        if (OnEndFrameReached && currentFrame_ == endFrame_) OnEndFrameReached(*this);
        if (OnStartFrameReached && currentFrame_ == startFrame_) OnStartFrameReached(*this);
    }
}

void TGLActor::DoProgress(double deltaTime, double newTime) {
    TGLBaseMesh::DoProgress(deltaTime, newTime);
    if (animationMode_ == aamNone || interval_ <= 0) return;
    // A skeleton's single frame lasts until its animation's end: it plays too.
    if (reference_ == aarSkeleton && !Skeleton().Frames().empty()) return ProgressByKeyTimes(deltaTime);
    if (startFrame_ == endFrame_ || FrameCount() <= 1) return;
    // deltaTime is in seconds and interval_ in milliseconds: 0.25 s at an interval of 100 adds
    // 2.5, so a delta of 0.2 becomes 2.7, which gives two steps and leaves 0.7.
    currentFrameDelta_ = static_cast<float>(static_cast<double>(currentFrameDelta_) + deltaTime * 1000.0 / interval_);
    if (currentFrameDelta_ > 1) {
        if (pendingAnimation_) {
            // A jump to another frame resets the delta, so no step follows. If the current frame
            // already is the new start, the delta survives and its steps are taken in the new
            // range.
            PlayAnimation(pendingAnimation_, false);
            // Cleared before stepping, or UpcomingFrame would return the pending start at every
            // step.
            pendingAnimation_ = nullptr;
        }
        // Both from the value the switch may just have reset.
        const float whole = std::trunc(currentFrameDelta_);
        const float fraction = currentFrameDelta_ - whole;
        // INT_MAX as a float rounds up to 2147483648, so this test keeps the cast from a value
        // that int cannot hold.
        const int n = whole >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(whole);
        StepFrames(n);
        currentFrameDelta_ = fraction;
        StructureChanged();
    } else if (frameInterpolation_ != afpNone) {
        StructureChanged();
    }
}

void TGLActor::ProgressByKeyTimes(double deltaTime) {
    // Animation seconds still to go, and at most as many steps as the
    // skeleton has frames (a tick longer than all of them lands somewhere in
    // the range all the same).
    if (startFrame_ == endFrame_ && Skeleton().FrameDuration(startFrame_) <= 0) return;  // a single key: a still pose
    double seconds = deltaTime * kKeyTimeInterval / interval_;
    double delta = currentFrameDelta_;
    for (int steps = 0;; ++steps) {
        const double duration = Skeleton().FrameDuration(currentFrame_);
        // The progress if all remaining seconds went into this frame; a frame without duration
        // yields 2 and is stepped over. With delta 0.5, a duration of 0.2 and 0.25 s left this is
        // 1.75: the step uses up 0.1 s, and the other 0.15 s bring a following frame of 0.3 s to
        // 0.5.
        const double reached = duration > 0 ? delta + seconds / duration : 2;
        if (reached <= 1 || steps > FrameCount()) {
            currentFrameDelta_ = static_cast<float>(std::min(reached, 1.0));
            break;
        }
        seconds -= (1 - delta) * duration;
        if (pendingAnimation_) {
            PlayAnimation(pendingAnimation_, false);
            pendingAnimation_ = nullptr;
        }
        StepFrames(1);
        delta = 0;
    }
    StructureChanged();
}

void TGLActor::PoseSkeletonFrame(int frame) {
    if (frame < 0 || frame >= static_cast<int>(Skeleton().Frames().size())) return;
    ApplySkeletonPose(MeshObjects(), Skeleton(), Skeleton().PoseBetween(frame, frame, 0));
    StructureChanged();
}

// ---- switching ----

void TGLActor::PlayAnimation(TActorAnimation* animation, bool smooth) {
    if (!animation) return;
    if (smooth) {
        pendingAnimation_ = animation;
        // Restarts the blend from the unblended current frame. The tick that passes the frame's
        // end makes the switch; under aamNone DoProgress returns early, so the animation stays
        // pending.
        currentFrameDelta_ = 0;
        return;
    }
    // Set first, because the range setters check against FrameCount, which depends on it.
    reference_ = animation->Reference();
    SetStartFrame(animation->StartFrame());
    SetEndFrame(animation->EndFrame());
    SetCurrentFrame(startFrame_);
}

void TGLActor::PlayAnimation(const std::string& name, bool smooth) {
    PlayAnimation(animations_->FindByName(name), smooth);
}

std::string TGLActor::CurrentAnimationName() const {
    const TActorAnimation* animation = animations_->FindByFrame(currentFrame_, reference_);
    return animation ? animation->Name() : std::string();
}

void TGLActor::SyncWith(const TGLActor* reference) {
    if (!reference) return;
    if (reference->startFrame_ < FrameCount()) startFrame_ = reference->startFrame_;
    if (reference->endFrame_ < FrameCount()) endFrame_ = reference->endFrame_;
    reference_ = reference->reference_;
    if (reference->currentFrame_ < FrameCount()) currentFrame_ = reference->currentFrame_;
    currentFrameDelta_ = reference->currentFrameDelta_;
    animationMode_ = reference->animationMode_;
    frameInterpolation_ = reference->frameInterpolation_;
    // Looked up by name because a pointer into the other actor's list would not be cleared by this
    // actor's AnimationDestroying.
    pendingAnimation_ =
        reference->pendingAnimation_ ? animations_->FindByName(reference->pendingAnimation_->Name()) : nullptr;
}

double TGLActor::TimeInAnimation() const {
    const TActorAnimation* animation = animations_->FindByFrame(currentFrame_, reference_);
    if (!animation) return 0;
    const std::vector<TSkeletonFrame>& frames = Skeleton().Frames();
    const int count = static_cast<int>(frames.size());
    // FindByFrame guarantees StartFrame() <= currentFrame_, so one upper and one lower bound cover
    // both indexes into frames.
    if (reference_ == aarSkeleton && currentFrame_ < count && animation->StartFrame() >= 0) {
        const TSkeletonFrame& frame = frames[static_cast<std::size_t>(currentFrame_)];
        return frame.Time + currentFrameDelta_ * frame.Duration -
               frames[static_cast<std::size_t>(animation->StartFrame())].Time;
    }
    // Uses kKeyTimeInterval and not interval_, so actors with different intervals are compared on
    // one scale: frame 14 of a range from 10 with delta 0.5 is 0.45 s.
    return (currentFrame_ - animation->StartFrame() + currentFrameDelta_) * kKeyTimeInterval / 1000.0;
}

void TGLActor::FollowAnimationOf(const TGLActor& reference) {
    TActorAnimation* animation = animations_->FindByName(reference.CurrentAnimationName());
    if (!animation) return;
    animationMode_ = reference.animationMode_;
    frameInterpolation_ = reference.frameInterpolation_;
    if (CurrentAnimationName() != animation->Name()) PlayAnimation(animation, false);
    const double seconds = std::max(0.0, reference.TimeInAnimation());
    const int start = startFrame_, end = endFrame_;
    int frame = start;
    double delta = 0;
    const std::vector<TSkeletonFrame>& frames = Skeleton().Frames();
    if (reference_ == aarSkeleton && end < static_cast<int>(frames.size()) && start >= 0) {
        const double begin = frames[static_cast<std::size_t>(start)].Time;
        while (frame < end && frames[static_cast<std::size_t>(frame + 1)].Time - begin <= seconds) ++frame;
        // The last frame that has begun by then. With keys 0, 0.2 and 0.6 s after the start and
        // 0.3 s to reach, it is the second one, and its 0.4 s duration gives a delta of 0.25.
        // Beyond the range the last frame is held at delta 1.
        const TSkeletonFrame& shown = frames[static_cast<std::size_t>(frame)];
        delta = shown.Duration > 0 ? std::clamp((seconds - (shown.Time - begin)) / shown.Duration, 0.0, 1.0) : 0;
    } else {
        const double frameTime = seconds * 1000.0 / kKeyTimeInterval;
        frame = std::min(end, start + static_cast<int>(frameTime));
        delta = std::clamp(frameTime - (frame - start), 0.0, 1.0);
    }
    SetCurrentFrame(frame);
    currentFrameDelta_ = static_cast<float>(delta);
    // SetCurrentFrame does nothing when the frame is unchanged, yet the delta may have moved, so
    // the change is announced here as well.
    StructureChanged();
}

void TGLActor::ResetFrameRange() {
    startFrame_ = 0;
    endFrame_ = FrameCount() - 1;
    currentFrame_ = 0;
    if (OnFrameChanged) OnFrameChanged(*this);
    StructureChanged();
}

// ---- mesh hooks ----

void TGLActor::LoadFromStream(const std::string& fileName, std::istream& stream) {
    // Clearing after the base call would also wipe animations filled in during it.
    if (!fileName.empty()) animations_->Clear();
    TGLBaseMesh::LoadFromStream(fileName, stream);
}

void TGLActor::PrepareMesh() { ResetFrameRange(); }

void TGLActor::FillAnimationsFromFrameNames(const std::vector<FrameNameEntry>& entries, int frameCount) {
    animations_->Clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TActorAnimation& animation = animations_->Add();
        animation.SetName(entries[i].Name);
        animation.SetReference(aarMorph);
        animation.SetStartFrame(entries[i].FirstFrame);
        // Entries have to be in ascending order of FirstFrame: 0, 10 and 25 with 40 frames give
        // 0..9, 10..24 and 25..39. The setters clamp to the morph target count, so the meshes must
        // already have their targets.
        animation.SetEndFrame(i + 1 < entries.size() ? entries[i + 1].FirstFrame - 1 : frameCount - 1);
    }
}

void TGLActor::FillAnimationsFromSkeleton() {
    animations_->Clear();
    const TSkeleton& skeleton = Skeleton();
    for (int a = 0; a < static_cast<int>(skeleton.Animations().size()); ++a) {
        TActorAnimation& animation = animations_->Add();
        animation.SetName(skeleton.Animations()[static_cast<std::size_t>(a)].Name);
        // Set before the frames, which would otherwise be clamped to the morph target count.
        animation.SetReference(aarSkeleton);
        animation.SetStartFrame(skeleton.FirstFrame(a));
        animation.SetEndFrame(skeleton.LastFrame(a));
    }
}

void TGLActor::AnimationDestroying(const TActorAnimation& item) {
    if (pendingAnimation_ == &item) pendingAnimation_ = nullptr;
}

void TGLActor::PrepareDrawnGeometry(TRenderContextInfo&) {
    const int next = UpcomingFrame();
    // Without frames ResetFrameRange leaves EndFrame at -1, and UpcomingFrame then gives -1 under
    // aamNone or aamLoop unless a switch is pending.
    if (next < 0) return;
    if (reference_ == aarSkeleton) {
        const int count = static_cast<int>(Skeleton().Frames().size());
        if (currentFrame_ < 0 || currentFrame_ >= count) return;
        // Without a blend the current frame is passed as both ends with weight 0, which gives its
        // own pose.
        const bool blend = frameInterpolation_ == afpLinear && next < count;
        ApplySkeletonPose(
            MeshObjects(), Skeleton(),
            Skeleton().PoseBetween(currentFrame_, blend ? next : currentFrame_, blend ? currentFrameDelta_ : 0));
        return;
    }
    if (reference_ != aarMorph) return;
    // Frames the meshes do not have are never read: a current frame outside
    // them (copied from another actor) leaves the shown geometry as it is, and
    // a blend partner outside them (the start of an animation list entry beyond
    // the model, pending a smooth switch) shows the current frame alone.
    const int count = MeshObjects().MorphTargetCount();
    if (currentFrame_ < 0 || currentFrame_ >= count) return;
    if (frameInterpolation_ == afpLinear && next < count) {
        MeshObjects().Lerp(currentFrame_, next, currentFrameDelta_);
    } else {
        MeshObjects().MorphTo(currentFrame_);
    }
}

void TGLActor::PrepareMaterialsPass(TGLMaterialLibrary&) {}
