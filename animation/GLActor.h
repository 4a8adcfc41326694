#pragma once
// TGLActor: the animated mesh. Its morph targets are the frames of its
// animations; the frame state (StartFrame .. EndFrame, CurrentFrame and the
// progress CurrentFrameDelta towards the following frame) advances with the
// scene's ticks, and every drawing shows CurrentFrame blended towards
// UpcomingFrame by CurrentFrameDelta.
//
// Setters of StartFrame, EndFrame and CurrentFrame keep the values within the
// frames of the current Reference; the other frame-state members are plain
// fields.
//
// A skeleton's frames (read from glTF, see models/Skeleton.h) last as long as
// their key times say: under aarSkeleton a frame takes its own duration times
// Interval / kKeyTimeInterval, so that the animation plays at its own pace at
// an Interval of kKeyTimeInterval, and every drawing poses the skeleton at the
// time CurrentFrameDelta has reached within the frame.

#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "animation/ActorAnimations.h"
#include "models/GLVectorFileObjects.h"

enum TActorAnimationMode { aamNone, aamPlayOnce, aamLoop, aamBounceForward, aamBounceBackward };
enum TActorFrameInterpolation { afpNone, afpLinear };
enum TGLActorOption : unsigned { aoSkeletonNormalizeNormals = 1u << 0 };

// The Interval at which a skeleton's animations play at their own key times.
inline constexpr int kKeyTimeInterval = 100;
using TGLActorOptions = unsigned;

class TGLActor : public TGLBaseMesh, public TActorAnimationsOwner {
public:
    using TActorEvent = std::function<void(TGLActor& sender)>;

    TGLActor();
    ~TGLActor() override;

    // ---- frame state ----
    int StartFrame() const { return startFrame_; }
    // Takes v when 0 <= v < FrameCount(); then raises EndFrame to StartFrame
    // and moves CurrentFrame up to it (through SetCurrentFrame) if needed.
    void SetStartFrame(int v);
    int EndFrame() const { return endFrame_; }
    // Takes v when 0 <= v < FrameCount(); then moves CurrentFrame down to it
    // (through SetCurrentFrame) if needed. StartFrame is left as it is.
    void SetEndFrame(int v);
    TActorAnimationReference Reference() const { return reference_; }
    void SetReference(TActorAnimationReference reference) { reference_ = reference; }
    int CurrentFrame() const { return currentFrame_; }
    // Nothing when v is CurrentFrame. Otherwise clamps v into
    // 0 .. FrameCount() - 1 (-1 without frames), resets CurrentFrameDelta,
    // applies the mode changes (play-once ends and bounces turn on the range's
    // ends), then StructureChanged and OnFrameChanged.
    void SetCurrentFrame(int v);
    float CurrentFrameDelta() const { return currentFrameDelta_; }
    void SetCurrentFrameDelta(float delta) { currentFrameDelta_ = delta; }
    TActorFrameInterpolation FrameInterpolation() const { return frameInterpolation_; }
    void SetFrameInterpolation(TActorFrameInterpolation value) { frameInterpolation_ = value; }
    TActorAnimationMode AnimationMode() const { return animationMode_; }
    void SetAnimationMode(TActorAnimationMode mode) { animationMode_ = mode; }
    // Milliseconds per frame.
    int Interval() const { return interval_; }
    void SetInterval(int interval) { interval_ = interval; }
    TGLActorOptions Options() const { return options_; }
    void SetOptions(TGLActorOptions options);

    TActorEvent OnFrameChanged;
    TActorEvent OnEndFrameReached;
    TActorEvent OnStartFrameReached;

    TActorAnimations& Animations() { return *animations_; }
    const TActorAnimations& Animations() const { return *animations_; }
    // Replaces the animations by an item-by-item copy of animations.
    void SetAnimations(const TActorAnimations& animations) { animations_->Assign(animations); }
    // The target of a smooth switch that has not happened yet, or null.
    TActorAnimation* PendingAnimation() const { return pendingAnimation_; }

    // Frames offered for Reference: the morph target count of the meshes
    // (aarMorph), the skeleton's frames (aarSkeleton), 0 (aarNone).
    int FrameCount() const;

    // ---- stepping ----
    // The frame that follows CurrentFrame under AnimationMode (a pending
    // animation's StartFrame while a smooth switch is pending).
    int UpcomingFrame() const;
    // n times: CurrentFrame := UpcomingFrame, then OnEndFrameReached when it is
    // EndFrame and OnStartFrameReached when it is StartFrame.
    void StepFrames(int n);
    // Children first, then the actor advances CurrentFrameDelta by the elapsed
    // time over Interval and steps one frame for every whole unit it passes.
    void DoProgress(double deltaTime, double newTime) override;

    // Shows frame `frame` of the skeleton (CurrentFrame is left as it is):
    // its vertices become the mesh objects' own, for measuring a pose.
    void PoseSkeletonFrame(int frame);

    // ---- switching ----
    // Without smoothing: takes the animation's Reference and range and jumps to
    // its StartFrame. Smooth: blends towards its StartFrame and switches at the
    // next frame boundary. A null animation does nothing.
    void PlayAnimation(TActorAnimation* animation, bool smooth);
    void PlayAnimation(const std::string& name, bool smooth);
    // The name of the first animation holding CurrentFrame under Reference, or "".
    std::string CurrentAnimationName() const;
    // Copies another actor's frame state (no events, no StructureChanged);
    // frame numbers beyond this actor's frames are not taken.
    void SyncWith(const TGLActor* reference);
    // Plays this actor's animation of the name the reference actor is
    // playing, at the same time into it (the frames of each counted by their
    // own durations: a skeleton's key times, or kKeyTimeInterval per morph
    // frame), in the reference's mode. Nothing when this actor has no
    // animation of that name. For actors whose frames differ, such as a
    // weapon read from glTF beside its character.
    void FollowAnimationOf(const TGLActor& reference);
    // Seconds from the start of the animation holding CurrentFrame to the
    // shown moment, as FollowAnimationOf counts them.
    double TimeInAnimation() const;
    // Range to all frames and CurrentFrame 0 (plain fields), then
    // OnFrameChanged and StructureChanged.
    void ResetFrameRange();

    // ---- mesh hooks ----
    // Clears Animations first when fileName is not empty.
    void LoadFromStream(const std::string& fileName, std::istream& stream) override;
    void PrepareMesh() override;
    // Replaces Animations by one morph animation per entry, each running up to
    // the frame before the next entry's first (the last to the final frame).
    void FillAnimationsFromFrameNames(const std::vector<FrameNameEntry>& entries, int frameCount) override;
    // Replaces Animations by one skeleton animation per animation of the
    // skeleton, by its name, over its frames.
    void FillAnimationsFromSkeleton() override;

    // ---- TActorAnimationsOwner ----
    int MorphFrameCount() const override { return MeshObjects().MorphTargetCount(); }
    int SkeletonFrameCount() const override { return Skeleton().FrameCount(); }
    void AnimationDestroying(const TActorAnimation& item) override;

protected:
    // Shows the frame state: MorphTo(CurrentFrame) or its Lerp towards UpcomingFrame.
    void PrepareDrawnGeometry(TRenderContextInfo& rci) override;
    // An actor's face-group materials need no preparation before drawing.
    void PrepareMaterialsPass(TGLMaterialLibrary& currentLibrary) override;

private:
    // Per-tick progress through frames of their own durations.
    void ProgressByKeyTimes(double deltaTime);

    int startFrame_ = 0;
    int endFrame_ = 0;
    TActorAnimationReference reference_ = aarMorph;
    int currentFrame_ = 0;
    float currentFrameDelta_ = 0;
    TActorFrameInterpolation frameInterpolation_ = afpLinear;
    int interval_ = 100;
    TActorAnimationMode animationMode_ = aamNone;
    std::unique_ptr<TActorAnimations> animations_;
    TActorAnimation* pendingAnimation_ = nullptr;
    TGLActorOptions options_ = aoSkeletonNormalizeNormals;
};
