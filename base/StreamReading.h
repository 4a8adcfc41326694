#pragma once
// Reading little-endian binary values from a stream. A stream that ends early
// raises EReadError ("Stream read error").

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <type_traits>
#include <utility>

#include "base/Exceptions.h"

// Reads exactly count bytes into buffer.
void ReadBuffer(std::istream& stream, void* buffer, std::size_t count);

// Reads one little-endian integer or float of type T.
template <typename T>
T ReadLittleEndian(std::istream& stream) {
    static_assert(std::is_arithmetic_v<T>);
    unsigned char bytes[sizeof(T)];
    ReadBuffer(stream, bytes, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}
