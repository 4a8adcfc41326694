#pragma once
// A small writer of 3DS chunks: Begin a chunk, write its own data, nest its
// children, End it (which fills in its size). Little-endian output.

#include <cstdint>
#include <string>
#include <vector>

class Writer3DS {
public:
    void Begin(std::uint16_t tag);
    void End();

    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void F32(float value);
    void Str(const std::string& text);  // NUL-terminated

    // The finished file; every chunk must have been ended.
    const std::vector<std::uint8_t>& Bytes() const;

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> open_;  // header offsets of the chunks not yet ended
};
