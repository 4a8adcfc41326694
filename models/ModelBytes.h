#pragma once
// Reading a model file's bytes into memory and walking through them with
// every read checked against what is actually there. Memory only grows with
// the bytes a stream really delivers, so a count in a file can never make a
// reader allocate more than the file could describe.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/GLVectorFileObjects.h"

// Appends up to count bytes of stream to bytes, in chunks; returns how many arrived.
std::size_t AppendStreamBytes(std::istream& stream, std::uint64_t count, std::vector<unsigned char>& bytes);
// Every byte up to the stream's end.
std::vector<unsigned char> ReadAllStreamBytes(std::istream& stream);

// A read position in a byte buffer. Reads past the end raise
// EInvalidModelData naming what was being read.
class TByteCursor {
public:
    TByteCursor(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return size_ - position_; }
    // Raises "<what>: needs N bytes, only M are left" unless count bytes remain.
    // `what` is a view so that the readers' literals cost nothing until an
    // error message is made.
    void Require(std::uint64_t count, std::string_view what) const;
    const unsigned char* Take(std::size_t count, std::string_view what) {
        Require(count, what);
        const unsigned char* at = data_ + position_;
        position_ += count;
        return at;
    }
    template <typename T>
    T Read(std::string_view what) {
        T value;
        const unsigned char* at = Take(sizeof(T), what);
        std::memcpy(&value, at, sizeof(T));
        return FromLittleEndian(value);
    }

private:
    template <typename T>
    static T FromLittleEndian(T value);

    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

template <typename T>
T TByteCursor::FromLittleEndian(T value) {
    if constexpr (std::endian::native == std::endian::big) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        std::memcpy(&value, bytes, sizeof(T));
    }
    return value;
}
