#pragma once
// Reading a written glTF file back with tinygltf, for tests: the file whole,
// and an accessor's values as floats or indices.

#include <cstdint>
#include <filesystem>
#include <vector>

#include <tiny_gltf.h>

// Loads a .glb or .gltf file; fails the calling test (returns an empty model) when tinygltf cannot.
tinygltf::Model LoadGltf(const std::filesystem::path& path);

// The accessor's float components, element after element (zeros where it
// has no buffer view, its sparse values put over them).
std::vector<float> AccessorFloats(const tinygltf::Model& model, int accessor);
// An index accessor's values, whatever its component type.
std::vector<uint32_t> AccessorIndices(const tinygltf::Model& model, int accessor);
