/*
 * Keeps an ordered list of named frame ranges and fills it from AAF text. Loading a file passes
 * through the stream overload that names the file in errors and on to the one that reads line by
 * line, appending an item and letting it parse its own fields. Each item points back to its list,
 * and through the list's owner it asks for the frame counts it clamps against and reports its
 * destruction. An owner therefore has to be able to answer until the list is empty.
 */
#include "animation/ActorAnimations.h"

#include <algorithm>
#include <cctype>

#include "base/Exceptions.h"
#include "base/TextReading.h"
#include "scene/DataFile.h"

namespace {

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && LowerCase(a) == LowerCase(b);
}

// No animation line comes near this; a stream without line ends (a device, a
// file of another kind) is refused here instead of being read into memory.
constexpr std::size_t kMaxLineLength = 1 << 20;

// The negative test comes first, so with no frames -3 becomes 0 while 5 becomes -1; with 10 frames
// 12 becomes 9.
int ClampToFrames(int v, int count) {
    if (v < 0) return 0;
    if (v >= count) return count - 1;
    return v;
}

}  // namespace

// ---- TActorAnimation ----

TActorAnimation::~TActorAnimation() {
    if (TActorAnimationsOwner* owner = collection_->Owner()) owner->AnimationDestroying(*this);
}

int TActorAnimation::Index() const { return collection_->IndexOf(this); }

void TActorAnimation::SetStartFrame(int v) {
    startFrame_ = ClampToFrames(v, ReferenceFrameCount());
    // The range collapses instead of inverting: 2..5 with its start set to 8 becomes 8..8 when
    // there are at least 9 frames.
    if (startFrame_ > endFrame_) endFrame_ = startFrame_;
}

void TActorAnimation::SetEndFrame(int v) {
    endFrame_ = ClampToFrames(v, ReferenceFrameCount());
    if (endFrame_ < startFrame_) startFrame_ = endFrame_;
}

void TActorAnimation::SetReference(TActorAnimationReference r) {
    // A new item is already aarMorph, so setting aarMorph on it ends here and leaves its range
    // unclamped.
    if (r == reference_) return;
    // Stored before the clamping, because ReferenceFrameCount reads reference_.
    reference_ = r;
    SetStartFrame(startFrame_);
    SetEndFrame(endFrame_);
}

int TActorAnimation::ReferenceFrameCount() const {
    const TActorAnimationsOwner* owner = collection_->Owner();
    switch (reference_) {
        case aarMorph: return owner ? owner->MorphFrameCount() : 0;
        case aarSkeleton: return owner ? owner->SkeletonFrameCount() : 0;
        case aarNone: break;
    }
    VELDT_ASSERT(false);
    return 0;
}

void TActorAnimation::SetFromText(const std::string& line) {
    const std::vector<std::string> fields = SplitCommaText(line);
    if (fields.size() < 3)
        throw EInvalidData("an animation line needs a name, a first and a last frame; this one has " +
                           std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields"));
    name_ = fields[0];
    startFrame_ = StrToInt(fields[1]);
    endFrame_ = StrToInt(fields[2]);
    if (fields.size() == 4) {
        const std::string word = LowerCase(fields[3]);
        if (word == "morph") {
            SetReference(aarMorph);
        } else if (word == "skeleton") {
            // Here the reference of a new item does change, so the numbers from the line are
            // clamped: 3 and 9 with a five-frame skeleton become 3..4. The skeleton has to be in
            // place before the list is loaded, since without frames both numbers, if not negative,
            // end as -1.
            SetReference(aarSkeleton);
        } else {
            throw EInvalidData("the fourth field " + QuotedExcerpt(fields[3]) + " is neither \"morph\" nor \"skeleton\"");
        }
    } else {
        SetReference(aarMorph);
    }
}

void TActorAnimation::Assign(const TActorAnimation& source) {
    name_ = source.name_;
    startFrame_ = source.startFrame_;
    endFrame_ = source.endFrame_;
    reference_ = source.reference_;
}

std::string TActorAnimation::DisplayName() const {
    return std::to_string(Index()) + " - " + name_ + " [" + std::to_string(startFrame_) + " - " +
           std::to_string(endFrame_) + "]";
}

// ---- TActorAnimations ----

TActorAnimations::~TActorAnimations() { Clear(); }

TActorAnimation& TActorAnimations::Items(int index) const {
    VELDT_ASSERT(index >= 0 && index < Count());
    return *items_[static_cast<std::size_t>(index)];
}

int TActorAnimations::IndexOf(const TActorAnimation* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == item) return static_cast<int>(i);
    }
    return -1;
}

TActorAnimation& TActorAnimations::Add() {
    // Each item has its own allocation, so pointers to it, such as an actor's pending animation,
    // survive growth of the vector. std::make_unique could not reach the private constructor.
    items_.push_back(std::unique_ptr<TActorAnimation>(new TActorAnimation(*this)));
    return *items_.back();
}

void TActorAnimations::Delete(int index) {
    VELDT_ASSERT(index >= 0 && index < Count());
    // The item's destructor calls the owner while the list still has its old length and this slot
    // is already null. An AnimationDestroying handler must therefore not search the list with
    // FindByName or FindByFrame, which dereference the slots they visit.
    items_[static_cast<std::size_t>(index)].reset();
    items_.erase(items_.begin() + index);
}

void TActorAnimations::Clear() {
    while (!items_.empty()) Delete(Count() - 1);
}

TActorAnimation* TActorAnimations::FindByName(const std::string& name) const {
    for (const auto& item : items_) {
        if (SameTextIgnoringCase(item->Name(), name)) return item.get();
    }
    return nullptr;
}

TActorAnimation* TActorAnimations::FindByFrame(int frame, TActorAnimationReference reference) const {
    for (const auto& item : items_) {
        if (item->Reference() == reference && item->StartFrame() <= frame && frame <= item->EndFrame()) {
            return item.get();
        }
    }
    return nullptr;
}

void TActorAnimations::LoadFromFile(const std::string& fileName) {
    const std::unique_ptr<std::istream> stream = CreateFileStream(fileName);
    LoadFromStream(fileName, *stream);
}

void TActorAnimations::LoadFromStream(const std::string& fileName, std::istream& stream) {
    try {
        LoadFromStream(stream);
    } catch (Exception& error) {
        NameFileInError(error, "AAF", fileName, ", line " + std::to_string(lastLoadLine_));
        // The bare throw passes on the same object, so callers still see EInvalidData or
        // EConvertError by its own type.
        throw;
    }
}

void TActorAnimations::LoadFromStream(std::istream& stream) {
    Clear();
    lastLoadLine_ = 0;
    const auto readLine = [&]() {
        ++lastLoadLine_;
        std::optional<std::string> line = ReadCrLfLine(stream, kMaxLineLength);
        if (!line) {
            throw EInvalidData("the file ends early: the line is missing or not ended by CR LF");
        }
        return std::move(*line);
    };
    if (readLine() != "AAF") throw EInvalidData("the first line is not \"AAF\": not an animation list");
    // A count of zero or less reads no animation lines and leaves the list empty.
    const int count = StrToInt(readLine());
    // Each animation line is read before its item is made, so a count larger
    // than the file holds ends at the file's end without making empty items.
    for (int i = 0; i < count; ++i) {
        const std::string line = readLine();
        Add().SetFromText(line);
    }
}

void TActorAnimations::Assign(const TActorAnimations& other) {
    if (&other == this) return;  // clearing first would lose the items to copy
    Clear();
    for (const auto& item : other.items_) Add().Assign(*item);
}
