/*
 * Loads glTF files and copies accessor data out of their buffers into flat vectors that tests can
 * compare. Both accessor readers go from accessor to buffer view to buffer through AccessorStart,
 * which also settles the stride and checks the range, and AccessorFloats calls AccessorIndices to
 * learn where sparse values belong. The checks are non-fatal expectations, so reading goes on
 * after one fails, whereas a bad accessor, view or buffer number throws from at().
 */
#include "GltfReading.h"

#include <cstring>

#include <gtest/gtest.h>

tinygltf::Model LoadGltf(const std::filesystem::path& path) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    // The comparison is exact, so only a lower-case ".glb" takes the binary loader.
    const bool binary = path.extension() == ".glb";
    const bool loaded = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path.string())
                               : loader.LoadASCIIFromFile(&model, &error, &warning, path.string());
    EXPECT_TRUE(loaded) << path << ": " << error;
    return loaded ? model : tinygltf::Model();
}

namespace {

// The returned pointer points into the model's own buffer, so the model must outlive it. The
// accessor needs a buffer view: -1 would turn into a huge index and make at() throw.
const unsigned char* AccessorStart(const tinygltf::Model& model, const tinygltf::Accessor& accessor, std::size_t& stride,
                                   std::size_t elementSize) {
    const tinygltf::BufferView& view = model.bufferViews.at(static_cast<std::size_t>(accessor.bufferView));
    const tinygltf::Buffer& buffer = model.buffers.at(static_cast<std::size_t>(view.buffer));
    // A byteStride of 0 means tightly packed elements, so three-float elements then lie 12 bytes
    // apart.
    stride = view.byteStride ? view.byteStride : elementSize;
    const std::size_t start = view.byteOffset + accessor.byteOffset;
    // The last element needs only its own size, not a full stride: 3 elements of 12 bytes at
    // stride 16 take 2 * 16 + 12 = 44 bytes. A count of 0 is handled apart because count - 1 would
    // wrap around.
    EXPECT_LE(start + (accessor.count ? (accessor.count - 1) * stride + elementSize : 0), buffer.data.size());
    return buffer.data.data() + start;
}

}  // namespace

std::vector<float> AccessorFloats(const tinygltf::Model& model, int index) {
    const tinygltf::Accessor& accessor = model.accessors.at(static_cast<std::size_t>(index));
    EXPECT_EQ(accessor.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
    const std::size_t components = static_cast<std::size_t>(tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type)));
    const std::size_t elementSize = sizeof(float) * components;
    // Zeros where the accessor has no buffer view.
    std::vector<float> values(accessor.count * components, 0.0f);
    if (accessor.bufferView >= 0) {
        std::size_t stride = 0;
        const unsigned char* start = AccessorStart(model, accessor, stride, elementSize);
        for (std::size_t i = 0; i < accessor.count; ++i) std::memcpy(&values[i * components], start + i * stride, elementSize);
    }
    if (accessor.sparse.isSparse) {
        // The sparse part's indices, read as an index accessor of theirs, and its values over them.
        tinygltf::Model parts;
        // Whole lists are copied so that view and buffer numbers keep their meaning in the
        // temporary model.
        parts.bufferViews = model.bufferViews;
        parts.buffers = model.buffers;
        tinygltf::Accessor& at = parts.accessors.emplace_back();
        at.bufferView = accessor.sparse.indices.bufferView;
        at.byteOffset = static_cast<std::size_t>(accessor.sparse.indices.byteOffset);
        at.componentType = accessor.sparse.indices.componentType;
        at.type = TINYGLTF_TYPE_SCALAR;
        at.count = static_cast<std::size_t>(accessor.sparse.count);
        const std::vector<uint32_t> indices = AccessorIndices(parts, 0);
        std::size_t stride = 0;
        tinygltf::Accessor sparseValues = accessor;
        sparseValues.bufferView = accessor.sparse.values.bufferView;
        sparseValues.byteOffset = static_cast<std::size_t>(accessor.sparse.values.byteOffset);
        // The count becomes that of the replacements, so the range check covers only the values
        // stored.
        sparseValues.count = indices.size();
        const unsigned char* start = AccessorStart(model, sparseValues, stride, elementSize);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            EXPECT_LT(indices[i], accessor.count);
            // The expectation above does not stop the loop, so this test keeps a bad index from
            // writing past the vector.
            if (indices[i] < accessor.count) std::memcpy(&values[indices[i] * components], start + i * elementSize, elementSize);
        }
    }
    return values;
}

std::vector<uint32_t> AccessorIndices(const tinygltf::Model& model, int index) {
    const tinygltf::Accessor& accessor = model.accessors.at(static_cast<std::size_t>(index));
    const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
    std::size_t stride = 0;
    const unsigned char* start = AccessorStart(model, accessor, stride, static_cast<std::size_t>(size));
    std::vector<uint32_t> values(accessor.count);
    for (std::size_t i = 0; i < accessor.count; ++i) {
        const unsigned char* p = start + i * stride;
        // Bytes are joined low byte first, as glTF stores them: 0x34, 0x12 gives 0x1234.
        if (size == 1) values[i] = p[0];
        else if (size == 2) values[i] = static_cast<uint32_t>(p[0] | p[1] << 8);
        else std::memcpy(&values[i], p, 4);
    }
    return values;
}
