/*
 * Copies a stream into a growing byte vector chunk by chunk, and raises the error that keeps a
 * byte cursor inside its buffer.
 */
#include "models/ModelBytes.h"

#include <algorithm>

namespace {
constexpr std::size_t kChunk = 1 << 16;
}

std::size_t AppendStreamBytes(std::istream& stream, std::uint64_t count, std::vector<unsigned char>& bytes) {
    std::uint64_t read = 0;
    while (read < count) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, count - read));
        const std::size_t start = bytes.size();
        // Grows by one chunk at most before the bytes are seen, then shrinks to what arrived:
        // asking for 1000000 of a 100-byte stream appends 100.
        bytes.resize(start + chunk);
        stream.read(reinterpret_cast<char*>(bytes.data() + start), static_cast<std::streamsize>(chunk));
        const std::size_t got = static_cast<std::size_t>(stream.gcount());
        bytes.resize(start + got);
        read += got;
        if (got < chunk) break;
    }
    if (stream.bad()) throw Exception("Stream read error");
    return static_cast<std::size_t>(read);
}

std::vector<unsigned char> ReadAllStreamBytes(std::istream& stream) {
    std::vector<unsigned char> bytes;
    // A full chunk may have more behind it, so a stream of exactly 65536 bytes takes a second
    // call, which adds nothing.
    while (AppendStreamBytes(stream, kChunk, bytes) == kChunk) {
    }
    return bytes;
}

void TByteCursor::Require(std::uint64_t count, std::string_view what) const {
    if (count > Remaining())
        throw EInvalidModelData(std::string(what) + ": needs " + std::to_string(count) + " bytes, only " +
                                std::to_string(Remaining()) + " are left");
}
