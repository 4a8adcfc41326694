#pragma once
// Reading a parsed glTF document's arrays with every index and size checked
// before a byte is read: accessors against their buffer views, buffer views
// against their buffers, sparse indices against the accessor's count. All
// that is read (and all a reader builds from it) is charged to one budget
// that grows with the file's size, so that a small file cannot unfold into
// gigabytes by many references to one array.
//
// Errors raise EInvalidModelData naming the accessor and what is wrong.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <tiny_gltf.h>

class TGltfArrays {
public:
    TGltfArrays(const tinygltf::Model& model, std::size_t fileSize);

    // Accessor `index` of glTF type `type` (TINYGLTF_TYPE_VEC3, ...) as
    // floats: float components as they are (finite only), integer components
    // converted by glTF's rules when the accessor is normalized. `what` says
    // what it is for in messages. allowIntegers admits normalized integers.
    std::vector<float> Floats(int index, int type, const std::string& what, bool allowIntegers = false);
    // Accessor `index` of unsigned integers (bytes, shorts or ints, not normalized).
    std::vector<std::uint32_t> Unsigned(int index, int type, const std::string& what);
    // The element count of accessor `index` (checked to exist).
    std::size_t Count(int index, const std::string& what) const;
    // The bytes of buffer view `index`, checked against its buffer.
    std::span<const unsigned char> ViewBytes(int index, const std::string& what) const;

    // Charges bytes that a reader builds to the budget.
    void Charge(std::size_t bytes, const std::string& what);

private:
    const tinygltf::Accessor& Accessor(int index, const std::string& what) const;
    template <typename T, typename Convert>
    std::vector<T> Read(int index, int type, const std::string& what, bool floats, bool integers, Convert convert);

    const tinygltf::Model& model_;
    std::size_t budget_;
};

// Largest element count of one accessor, and the most joints of a skin.
inline constexpr std::size_t kMaxAccessorCount = std::size_t{1} << 26;
