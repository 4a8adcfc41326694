/*
 * Moves, scales and interpolates the items of a list directly in its storage, and measures the
 * bounds of affine vectors. Loops over the items need no index check, while TranslateItem takes
 * its index from the caller and so goes through CheckedIndex. Both Lerp methods compare the counts
 * before they touch the result.
 */
#include "scene/VectorLists.h"

#include <algorithm>

namespace {

template <typename List>
void CheckSameCount(const List& list1, const List& list2) {
    if (list1.Count() != list2.Count())
        throw Exception("Lerp of lists with different counts (" + std::to_string(list1.Count()) + " and " +
                        std::to_string(list2.Count()) + ")");
}

}  // namespace

// delta must not refer to an item of this list, as it would change when the loop reached that
// item.
void TAffineVectorList::Translate(const TAffineVector& delta) {
    for (TAffineVector& item : items_) item += delta;
}

void TAffineVectorList::TranslateItem(int index, const TAffineVector& delta) { items_[CheckedIndex(index)] += delta; }

void TAffineVectorList::ScaleAndTranslate(const TAffineVector& scale, const TAffineVector& offset) {
    // Scaling comes first: a component 2 with scale 3 and offset 1 becomes 7, not 9.
    for (TAffineVector& item : items_)
        item = {item.x * scale.x + offset.x, item.y * scale.y + offset.y, item.z * scale.z + offset.z};
}

void TAffineVectorList::Normalize() {
    for (TAffineVector& item : items_) item = VectorNormalize(item);
}

// The result may be list1 or list2 itself: the resize then keeps the count, and each item is
// computed from its own index only.
void TAffineVectorList::Lerp(const TAffineVectorList& list1, const TAffineVectorList& list2, float t) {
    CheckSameCount(list1, list2);
    items_.resize(list1.items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i] = VectorLerp(list1.items_[i], list2.items_[i], t);
}

void TAffineVectorList::GetExtents(TAffineVector& min, TAffineVector& max) const {
    min = max = TAffineVector{};
    if (items_.empty()) return;
    // Starting from a real item matters: from zero, components 5 and 7 would give a minimum of 0.
    min = max = items_.front();
    for (const TAffineVector& item : items_) {
        for (int k = 0; k < 3; ++k) {
            min[k] = std::min(min[k], item[k]);
            max[k] = std::max(max[k], item[k]);
        }
    }
}

void TVectorList::Translate(const TAffineVector& delta) {
    for (TVector& item : items_) {
        item.x += delta.x;
        item.y += delta.y;
        item.z += delta.z;
    }
}

void TVectorList::Lerp(const TVectorList& list1, const TVectorList& list2, float t) {
    CheckSameCount(list1, list2);
    items_.resize(list1.items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i] = VectorLerp(list1.items_[i], list2.items_[i], t);
}

void TTexPointList::Translate(const TTexPoint& delta) {
    for (TTexPoint& item : items_) {
        item.S += delta.S;
        item.T += delta.T;
    }
}

void TTexPointList::ScaleAndTranslate(const TTexPoint& scale, const TTexPoint& offset) {
    for (TTexPoint& item : items_) item = {item.S * scale.S + offset.S, item.T * scale.T + offset.T};
}
