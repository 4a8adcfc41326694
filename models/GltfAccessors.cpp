/*
 * Unpacks a glTF model's accessors into flat vectors of floats or 32-bit unsigned integers, one
 * entry per component. Floats and Unsigned are thin fronts to Read, telling it which component
 * kinds to admit and how to convert each value. Read looks up the accessor, checks its form,
 * charges the budget, allocates zeros, fills them from the buffer view and then lays sparse
 * elements on top. The model is held by reference and must outlive the reader. The budget is
 * shared by all reads and only shrinks, so the outcome of a read depends on what was charged
 * before it.
 */
#include "models/GltfAccessors.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "models/GLVectorFileObjects.h"

namespace {

// What the arrays may unfold to: this many times the file's size, plus a
// fixed room for small files with sparse accessors.
constexpr std::size_t kBudgetPerFileByte = 64;
// 64 MiB. A file of 1 MiB thus gets 1 × 64 + 64 = 128 MiB in total.
constexpr std::size_t kBudgetBase = std::size_t{64} << 20;

// Zero stands for a component type that is not read; Read turns it into an error, for elements and
// for sparse indices alike.
std::size_t ComponentSize(int componentType) {
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
    }
}

// Read takes its element size, and through it the default stride, from this count, so a type must
// have its case here before any caller asks for it.
std::size_t ComponentCount(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR: return 1;
        case TINYGLTF_TYPE_VEC2: return 2;
        case TINYGLTF_TYPE_VEC3: return 3;
        case TINYGLTF_TYPE_VEC4: return 4;
        case TINYGLTF_TYPE_MAT4: return 16;
        default: return 0;
    }
}

// Knows MAT2 and MAT3, which ComponentCount does not, because messages also name the type a file
// really has, not just the one wanted.
const char* TypeName(int type) {
    switch (type) {
        case TINYGLTF_TYPE_SCALAR: return "SCALAR";
        case TINYGLTF_TYPE_VEC2: return "VEC2";
        case TINYGLTF_TYPE_VEC3: return "VEC3";
        case TINYGLTF_TYPE_VEC4: return "VEC4";
        case TINYGLTF_TYPE_MAT2: return "MAT2";
        case TINYGLTF_TYPE_MAT3: return "MAT3";
        case TINYGLTF_TYPE_MAT4: return "MAT4";
        default: return "of no known type";
    }
}

// One component at p as a double, by glTF's rules for normalized integers.
double ReadComponent(const unsigned char* p, int componentType, bool normalized) {
    // Values are copied out with memcpy because an offset in a buffer need not be aligned for the
    // type. Signed normalized values are clamped, as their range is lopsided: -128 / 127 is about
    // -1.008 and becomes -1. The default case reads a float, so callers must have ruled out
    // unknown types through ComponentSize.
    switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            std::int8_t v;
            std::memcpy(&v, p, 1);
            return normalized ? std::max(v / 127.0, -1.0) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? *p / 255.0 : *p;
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            std::int16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? std::max(v / 32767.0, -1.0) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return normalized ? v / 65535.0 : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// Whether offset + length fits in size, without overflow.
bool Fits(std::size_t offset, std::size_t length, std::size_t size) {
    // The subtraction runs only once offset <= size holds, so it cannot wrap, whereas offset +
    // length could wrap to a small number and pass.
    return offset <= size && length <= size - offset;
}

}  // namespace

// The budget saturates at the largest size_t: the division tests whether the product and sum would
// overflow before either is computed.
TGltfArrays::TGltfArrays(const tinygltf::Model& model, std::size_t fileSize)
    : model_(model),
      budget_(fileSize > (std::numeric_limits<std::size_t>::max() - kBudgetBase) / kBudgetPerFileByte
                  ? std::numeric_limits<std::size_t>::max()
                  : fileSize * kBudgetPerFileByte + kBudgetBase) {}

void TGltfArrays::Charge(std::size_t bytes, const std::string& what) {
    // Testing first keeps the unsigned budget from wrapping round to a huge one. A refused charge
    // leaves it unchanged, and an accepted one is not given back when the array is freed.
    if (bytes > budget_)
        throw EInvalidModelData(what + " would take more memory than a file of this size can describe");
    budget_ -= bytes;
}

const tinygltf::Accessor& TGltfArrays::Accessor(int index, const std::string& what) const {
    // tinygltf marks a missing reference with -1, so a negative index is an expected input here
    // and must be caught before the cast.
    if (index < 0 || static_cast<std::size_t>(index) >= model_.accessors.size())
        throw EInvalidModelData(what + ": there is no accessor " + std::to_string(index));
    return model_.accessors[static_cast<std::size_t>(index)];
}

// This is the count as the file states it. The kMaxAccessorCount limit is applied in Read, not
// here.
std::size_t TGltfArrays::Count(int index, const std::string& what) const { return Accessor(index, what).count; }

// The span points into the model's own buffer and copies nothing, so it is valid only while that
// buffer is neither changed nor destroyed.
std::span<const unsigned char> TGltfArrays::ViewBytes(int index, const std::string& what) const {
    if (index < 0 || static_cast<std::size_t>(index) >= model_.bufferViews.size())
        throw EInvalidModelData(what + ": there is no buffer view " + std::to_string(index));
    const tinygltf::BufferView& view = model_.bufferViews[static_cast<std::size_t>(index)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model_.buffers.size())
        throw EInvalidModelData(what + ": buffer view " + std::to_string(index) + " names no buffer (" +
                                std::to_string(view.buffer) + ")");
    const std::vector<unsigned char>& data = model_.buffers[static_cast<std::size_t>(view.buffer)].data;
    if (!Fits(view.byteOffset, view.byteLength, data.size()))
        throw EInvalidModelData(what + ": buffer view " + std::to_string(index) + " (" +
                                std::to_string(view.byteLength) + " bytes from " + std::to_string(view.byteOffset) +
                                ") runs past the end of its buffer of " + std::to_string(data.size()) + " bytes");
    return {data.data() + view.byteOffset, view.byteLength};
}

// The two flags choose the admitted components: Floats passes floats = true and lets allowIntegers
// decide on integers, Unsigned passes false and true. convert receives each component as a double,
// together with the accessor's name for its messages, and may throw.
template <typename T, typename Convert>
std::vector<T> TGltfArrays::Read(int index, int type, const std::string& what, bool floats, bool integers,
                                 Convert convert) {
    const tinygltf::Accessor& accessor = Accessor(index, what);
    const std::string name = what + " (accessor " + std::to_string(index) + ")";
    if (accessor.type != type)
        throw EInvalidModelData(name + " is " + TypeName(accessor.type) + ", not " + TypeName(type));
    const std::size_t componentSize = ComponentSize(accessor.componentType);
    const bool isFloat = accessor.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
    // When floats are wanted, an integer component must be flagged normalized. When integers are
    // wanted, normalized and signed ones are refused, which is what lets Unsigned cast without a
    // range check.
    if (componentSize == 0 || (isFloat && !floats) || (!isFloat && !integers) ||
        (floats && !isFloat && !accessor.normalized) ||
        (!floats && (accessor.normalized || accessor.componentType == TINYGLTF_COMPONENT_TYPE_BYTE ||
                     accessor.componentType == TINYGLTF_COMPONENT_TYPE_SHORT)))
        throw EInvalidModelData(name + " has components of a type it may not have (" +
                                std::to_string(accessor.componentType) + ")");
    const std::size_t components = ComponentCount(type);
    const std::size_t count = accessor.count;
    // The cap must come before the products below, as it bounds them: 2^26 elements × 16
    // components × 4 bytes is 2^32, which a 64-bit size_t holds.
    if (count > kMaxAccessorCount)
        throw EInvalidModelData(name + " has " + std::to_string(count) + " elements, more than " +
                                std::to_string(kMaxAccessorCount));
    // Charged before the vector is allocated, so an outsized count fails without asking for the
    // memory. 1000 VEC3 floats cost 1000 × 3 × 4 = 12000 bytes.
    Charge(count * components * sizeof(T), name);
    const std::size_t elementSize = components * componentSize;
    // The zeros matter: they are the result for an accessor without a buffer view, and the base on
    // which its sparse elements are laid.
    std::vector<T> values(count * components, T{});

    // Shared by the plain and the sparse pass, which differ only in stride and in target, the
    // function that maps an element's number to where it is written. It checks no bounds; both
    // callers must have done so.
    const auto readElements = [&](const unsigned char* first, std::size_t stride, std::size_t elements, auto target) {
        for (std::size_t e = 0; e < elements; ++e) {
            const unsigned char* element = first + e * stride;
            T* out = target(e);
            for (std::size_t c = 0; c < components; ++c)
                out[c] = convert(
                    ReadComponent(element + c * componentSize, accessor.componentType, accessor.normalized), name);
        }
    };

    if (accessor.bufferView >= 0) {
        const auto bytes = ViewBytes(accessor.bufferView, name);
        const tinygltf::BufferView& view = model_.bufferViews[static_cast<std::size_t>(accessor.bufferView)];
        // A stride of 0 means tightly packed elements. Interleaved ones have a larger stride, such
        // as 24 for float VEC3 positions (12 bytes) alternating with normals.
        const std::size_t stride = view.byteStride ? view.byteStride : elementSize;
        if (stride < elementSize)
            throw EInvalidModelData(name + ": its buffer view's stride of " + std::to_string(stride) +
                                    " bytes is shorter than an element of " + std::to_string(elementSize));
        // The last element needs only its own size, not a whole stride. With 72 bytes, offset 12,
        // element size 12 and stride 24, (72 - 12 - 12) / 24 = 2, so 3 elements fit and 4 do not.
        // Dividing avoids an overflowing product, and count > 0 keeps count - 1 from wrapping.
        if (count > 0 && (!Fits(accessor.byteOffset, elementSize, bytes.size()) ||
                          (count - 1) > (bytes.size() - accessor.byteOffset - elementSize) / stride))
            throw EInvalidModelData(name + ": " + std::to_string(count) + " elements from byte " +
                                    std::to_string(accessor.byteOffset) + " run past the end of its buffer view of " +
                                    std::to_string(bytes.size()) + " bytes");
        readElements(bytes.data() + accessor.byteOffset, stride, count,
                     [&](std::size_t e) { return values.data() + e * components; });
    }

    if (accessor.sparse.isSparse) {
        const auto& sparse = accessor.sparse;
        if (sparse.count < 1 || static_cast<std::size_t>(sparse.count) > count)
            throw EInvalidModelData(name + ": " + std::to_string(sparse.count) + " sparse elements for " +
                                    std::to_string(count));
        const auto sparseCount = static_cast<std::size_t>(sparse.count);
        const std::size_t indexSize = ComponentSize(sparse.indices.componentType);
        if (indexSize == 0 || sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ||
            sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_BYTE ||
            sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_SHORT)
            throw EInvalidModelData(name + ": its sparse indices are not unsigned integers");
        const auto indexBytes = ViewBytes(sparse.indices.bufferView, name + ", sparse indices");
        const auto valueBytes = ViewBytes(sparse.values.bufferView, name + ", sparse values");
        // Negative offsets are ruled out before the casts, which would make them huge. The
        // products stay small because sparseCount is at most count, itself capped above. Sparse
        // values are tightly packed, hence elementSize and no stride.
        if (sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0 ||
            !Fits(static_cast<std::size_t>(sparse.indices.byteOffset), sparseCount * indexSize, indexBytes.size()) ||
            !Fits(static_cast<std::size_t>(sparse.values.byteOffset), sparseCount * elementSize, valueBytes.size()))
            throw EInvalidModelData(name + ": its sparse indices or values run past the end of their buffer views");
        // Every position is checked before the first sparse value is written. Order is not
        // required, and of duplicates the later one wins.
        std::vector<std::size_t> positions(sparseCount);
        for (std::size_t s = 0; s < sparseCount; ++s) {
            const auto position = static_cast<std::size_t>(ReadComponent(
                indexBytes.data() + sparse.indices.byteOffset + s * indexSize, sparse.indices.componentType, false));
            if (position >= count)
                throw EInvalidModelData(name + ": sparse index " + std::to_string(position) + " outside its " +
                                        std::to_string(count) + " elements");
            positions[s] = position;
        }
        // With VEC3 elements and positions {1, 3}, the first sparse value lands in entries 3 to 5
        // and the second in 9 to 11.
        readElements(valueBytes.data() + sparse.values.byteOffset, elementSize, sparseCount,
                     [&](std::size_t s) { return values.data() + positions[s] * components; });
    }
    return values;
}

std::vector<float> TGltfArrays::Floats(int index, int type, const std::string& what, bool allowIntegers) {
    return Read<float>(index, type, what, true, allowIntegers, [](double value, const std::string& name) {
        // Tested while still a double, since converting a double outside float's range is
        // undefined. One bad component rejects the whole accessor.
        if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
            throw EInvalidModelData(name + " holds a value that is not a finite number");
        return static_cast<float>(value);
    });
}

std::vector<std::uint32_t> TGltfArrays::Unsigned(int index, int type, const std::string& what) {
    // The cast is exact: Read admits only unsigned components here, and a double holds every
    // 32-bit integer, 4294967295 included, where a float would round.
    return Read<std::uint32_t>(index, type, what, false, true,
                               [](double value, const std::string&) { return static_cast<std::uint32_t>(value); });
}
