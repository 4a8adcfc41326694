#pragma once
// The first step of reading a glTF file: its bytes parsed by tinygltf into a
// document, with every outside file decided on here rather than by tinygltf.
// A URI names a file beside the model or in a folder below it (no absolute
// path, no "..", no scheme but "data:"), read only if it is a regular file no
// larger than its kind allows; pictures are kept as their encoded bytes (the
// project's own picture readers decode them later, or, for pictures in buffer
// views, read them from the checked buffer view).

#include <cstdint>
#include <filesystem>
#include <string>

#include <tiny_gltf.h>

// The largest glTF file (and outside buffer) read.
inline constexpr std::uintmax_t kMaxGltfFileSize = std::uintmax_t{512} << 20;

// Parses a .glb (binary true) or .gltf file held in bytes; folder is where its
// URIs lead. Raises EInvalidModelData saying what is wrong.
tinygltf::Model ParseGltf(const std::string& bytes, bool binary, const std::filesystem::path& folder);

// What is wrong with a URI of a file beside the model, or empty when it may be read.
std::string UriRefusal(const std::string& uri);
