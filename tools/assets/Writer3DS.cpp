/*
 * Writes nested chunks into one byte vector, with a stack of start offsets for those still open.
 * Begin puts down a tag and a blank size, the value writers append after it, and End patches the
 * size of the innermost chunk.
 */
#include "tools/assets/Writer3DS.h"

#include <cstring>

#include "base/Exceptions.h"

void Writer3DS::Begin(std::uint16_t tag) {
    open_.push_back(bytes_.size());
    U16(tag);
    U32(0);  // the size, filled in by End
}

void Writer3DS::End() {
    VELDT_ASSERT(!open_.empty());
    const std::size_t start = open_.back();
    open_.pop_back();
    // The size counts the 6-byte header and any children: a chunk with one U32 gets 10.
    const std::uint64_t size = bytes_.size() - start;
    VELDT_ASSERT(size <= UINT32_MAX);
    for (int i = 0; i < 4; ++i) bytes_[start + 2 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

void Writer3DS::U16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Writer3DS::U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Writer3DS::F32(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(bits);
}

void Writer3DS::Str(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
}

const std::vector<std::uint8_t>& Writer3DS::Bytes() const {
    VELDT_ASSERT(open_.empty());
    return bytes_;
}
