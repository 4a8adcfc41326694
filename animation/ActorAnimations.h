#pragma once
// Named frame ranges of an actor (TActorAnimation), the ordered list every
// actor owns (TActorAnimations) and the AAF text file that fills the list.
//
// AAF file: lines ended by CR LF; line 1 is "AAF", line 2 the number N of
// animation lines, then N lines "name, start, end[, morph|skeleton]" split
// by the comma-text rules (see SplitCommaText). Lines after the N-th are not
// read.

#include <istream>
#include <memory>
#include <string>
#include <vector>

// What the frame numbers of an animation count.
enum TActorAnimationReference { aarMorph, aarSkeleton, aarNone };

class TActorAnimation;
class TActorAnimations;

// What the list needs from the actor that owns it.
class TActorAnimationsOwner {
public:
    // The morph frame count of the owner's meshes (the smallest number of
    // morph targets among its morphable meshes; 0 when it has none).
    virtual int MorphFrameCount() const = 0;
    // The frame count of the owner's skeleton.
    virtual int SkeletonFrameCount() const = 0;
    // Called by an item about to be destroyed, so that the owner lets go of
    // any reference it holds to it.
    virtual void AnimationDestroying(const TActorAnimation& item) = 0;

protected:
    ~TActorAnimationsOwner() = default;
};

// One named frame range. Items are made by TActorAnimations::Add and belong
// to that list for their whole life.
class TActorAnimation {
public:
    ~TActorAnimation();
    TActorAnimation(const TActorAnimation&) = delete;
    TActorAnimation& operator=(const TActorAnimation&) = delete;

    TActorAnimations& Collection() const { return *collection_; }
    int Index() const;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    int StartFrame() const { return startFrame_; }
    // Clamps v into 0 .. ReferenceFrameCount() - 1 (a non-negative v gives -1
    // when there are no frames), then raises EndFrame to it if needed.
    void SetStartFrame(int v);
    int EndFrame() const { return endFrame_; }
    // The same clamping; then lowers StartFrame to it if needed.
    void SetEndFrame(int v);
    TActorAnimationReference Reference() const { return reference_; }
    // On a change, stores r and re-applies SetStartFrame and SetEndFrame
    // (in that order) under the new reference.
    void SetReference(TActorAnimationReference r);

    // Frames offered by the owner actor for Reference; aarNone is an
    // assertion failure. 0 for a list without owner.
    int ReferenceFrameCount() const;

    // Fills the item from one AAF animation line. Fewer than three fields, or a
    // fourth (of exactly four) that is neither "morph" nor "skeleton" in any
    // letter case, raises EInvalidData; a malformed number raises
    // EConvertError. Fields assigned before a failure stay assigned.
    void SetFromText(const std::string& line);

    // Copies Name, StartFrame, EndFrame and Reference as they are (no clamping).
    void Assign(const TActorAnimation& source);

    // "<index> - <name> [<start> - <end>]".
    std::string DisplayName() const;

private:
    friend class TActorAnimations;
    explicit TActorAnimation(TActorAnimations& collection) : collection_(&collection) {}

    TActorAnimations* collection_;
    std::string name_;
    int startFrame_ = 0;
    int endFrame_ = 0;
    TActorAnimationReference reference_ = aarMorph;
};

// The ordered list of an actor's animations. It owns its items.
class TActorAnimations {
public:
    // owner may be null for a list that belongs to no actor (no frames then).
    explicit TActorAnimations(TActorAnimationsOwner* owner) : owner_(owner) {}
    ~TActorAnimations();
    TActorAnimations(const TActorAnimations&) = delete;
    TActorAnimations& operator=(const TActorAnimations&) = delete;

    TActorAnimationsOwner* Owner() const { return owner_; }

    int Count() const { return static_cast<int>(items_.size()); }
    // index outside 0 .. Count() - 1 is an assertion failure.
    TActorAnimation& Items(int index) const;
    int IndexOf(const TActorAnimation* item) const;
    // Appends a new item: empty name, frames 0 and 0, aarMorph.
    TActorAnimation& Add();
    // Destroys the item at index (index checked as in Items).
    void Delete(int index);
    void Clear();

    // The first item whose Name equals name ignoring ASCII letter case, or null.
    TActorAnimation* FindByName(const std::string& name) const;
    // The first item with StartFrame <= frame <= EndFrame and the given
    // Reference, or null.
    TActorAnimation* FindByFrame(int frame, TActorAnimationReference reference) const;

    // Replaces the content by the AAF file's. The file is opened first; a file
    // that cannot be opened leaves the list unchanged.
    void LoadFromFile(const std::string& fileName);
    // Replaces the content by the AAF data read from the stream. On failure the
    // list keeps what was read up to the failing line (that line's item
    // included, filled as far as it got) and the error propagates: a header
    // other than "AAF", a line without its CR LF and a malformed line raise
    // EInvalidData, a bad number EConvertError (one of them).
    void LoadFromStream(std::istream& stream);
    // The same for a stream read from the file fileName: an error names the
    // file and the line, "Invalid AAF file "<name>", line <n>: <what is wrong>".
    void LoadFromStream(const std::string& fileName, std::istream& stream);
    // The line (from 1) the last load was reading or parsing when it ended,
    // so that a caller can say where a rejected file went wrong.
    int LastLoadLine() const { return lastLoadLine_; }

    // Empties the list and appends an item-by-item copy of other's.
    void Assign(const TActorAnimations& other);

private:
    TActorAnimationsOwner* owner_;
    std::vector<std::unique_ptr<TActorAnimation>> items_;
    int lastLoadLine_ = 0;
};
