#pragma once
// Growable arrays of vectors, texture points and integers. Their storage is
// contiguous and may be handed to OpenGL as a vertex, texture-coordinate or
// index array: it only moves when the count grows beyond the capacity, so a
// list given enough capacity ahead keeps its storage while it is filled.

#include <cstddef>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/VectorGeometry.h"

// The common part of every list: count, capacity, storage, item access.
template <typename T>
class TBaseVectorList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // Growing appends zero-filled items; shrinking drops the last ones.
    void SetCount(int count);
    int Capacity() const { return static_cast<int>(items_.capacity()); }
    // Reserves room for at least capacity items (never drops items).
    void SetCapacity(int capacity);

    // The storage: Count() items, valid until the list grows past its capacity.
    T* List() { return items_.data(); }
    const T* List() const { return items_.data(); }

    // Item access; an index outside 0 .. Count() - 1 raises an Exception.
    const T& Items(int index) const { return items_[CheckedIndex(index)]; }
    T& operator[](int index) { return items_[CheckedIndex(index)]; }
    const T& operator[](int index) const { return items_[CheckedIndex(index)]; }

    // Appends item and returns its index.
    int Add(const T& item) {
        items_.push_back(item);
        return Count() - 1;
    }
    // Appends count zero-filled items and returns the index of the first.
    int AddNulls(int count);
    void Clear() { items_.clear(); }
    void Assign(const TBaseVectorList& source) { items_ = source.items_; }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    std::size_t CheckedIndex(int index) const;
    std::vector<T> items_;
};

class TAffineVectorList : public TBaseVectorList<TAffineVector> {
public:
    using TBaseVectorList::Add;
    int Add(float x, float y, float z) { return Add(AffineVectorMake(x, y, z)); }
    // A texture point is stored as (S, T, 0).
    int Add(const TTexPoint& point) { return Add(AffineVectorMake(point.S, point.T, 0)); }

    // Adds delta to every item / to one item.
    void Translate(const TAffineVector& delta);
    void TranslateItem(int index, const TAffineVector& delta);
    // item := item * scale + offset, component by component, for every item.
    void ScaleAndTranslate(const TAffineVector& scale, const TAffineVector& offset);
    // Scales every item to unit length (zero items stay zero).
    void Normalize();
    // item i := list1[i] + (list2[i] - list1[i]) * t; both lists need the same count.
    void Lerp(const TAffineVectorList& list1, const TAffineVectorList& list2, float t);
    // The smallest and largest components over all items; (0,0,0) twice when empty.
    void GetExtents(TAffineVector& min, TAffineVector& max) const;
};

class TVectorList : public TBaseVectorList<TVector> {
public:
    using TBaseVectorList::Add;
    int Add(float x, float y, float z, float w) { return Add(VectorMake(x, y, z, w)); }
    // Adds delta's x, y and z to every item (w unchanged).
    void Translate(const TAffineVector& delta);
    void Lerp(const TVectorList& list1, const TVectorList& list2, float t);
};

class TTexPointList : public TBaseVectorList<TTexPoint> {
public:
    using TBaseVectorList::Add;
    int Add(float s, float t) { return Add(TTexPoint{s, t}); }
    void Translate(const TTexPoint& delta);
    // item := item * scale + offset, component by component, for every item.
    void ScaleAndTranslate(const TTexPoint& scale, const TTexPoint& offset);
};

class TIntegerList : public TBaseVectorList<int> {
public:
    using TBaseVectorList::Add;
    int Add(int a, int b) {
        Add(a);
        return Add(b) - 1;
    }
    int Add(int a, int b, int c) {
        Add(a);
        Add(b);
        return Add(c) - 2;
    }
};

// ---- template members ----

template <typename T>
void TBaseVectorList<T>::SetCount(int count) {
    if (count < 0) throw Exception("List count out of bounds (" + std::to_string(count) + ")");
    items_.resize(static_cast<std::size_t>(count), T{});
}

template <typename T>
void TBaseVectorList<T>::SetCapacity(int capacity) {
    if (capacity < 0) throw Exception("List capacity out of bounds (" + std::to_string(capacity) + ")");
    items_.reserve(static_cast<std::size_t>(capacity));
}

template <typename T>
int TBaseVectorList<T>::AddNulls(int count) {
    const int first = Count();
    SetCount(first + count);
    return first;
}

template <typename T>
std::size_t TBaseVectorList<T>::CheckedIndex(int index) const {
    if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return static_cast<std::size_t>(index);
}
