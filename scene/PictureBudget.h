#pragma once
// The memory of every picture a run decodes from a file, together: each
// decoded picture holds a charge on one process-wide budget until it is freed.
// A picture that would take more than is left is scaled down on decode where
// the format allows (JPEG), or refused.

#include <cstdint>
#include <string>

inline constexpr double kDefaultPictureMemoryMegabytes = 256;
inline constexpr double kMaxPictureMemoryMegabytes = 1 << 20;
// The help of the option that sets the budget (--picture-memory MB), the same in the program and the tools.
inline constexpr const char* kPictureMemoryHelp =
    "Megabytes that all pictures read from files (textures, skins) may take together, their textures "
    "included; a picture that would take more is scaled down while it is decoded (JPEG) or refused "
    "(default: 256)";

// What a decoded picture of width x height pixels is charged: its own pixels
// (3 bytes each) and the texture the program's driver makes of it (4 bytes a
// texel, a third more for its smaller levels, and the level made below it on
// the way), 9 bytes a pixel in all.
inline constexpr std::uint64_t kPictureBytesPerPixel = 9;
inline std::uint64_t PictureCost(std::uint64_t width, std::uint64_t height) {
    return width * height * kPictureBytesPerPixel;
}

// Sets the budget in megabytes (2^20 bytes); raises Exception outside 1 .. kMaxPictureMemoryMegabytes.
void SetPictureMemoryBudget(double megabytes);
std::uint64_t PictureMemoryBudget();
// The bytes charged now, and those left.
std::uint64_t PictureMemoryInUse();
std::uint64_t PictureMemoryLeft();
// "256 MB": bytes in whole megabytes, for messages.
std::string MegabytesText(std::uint64_t bytes);

// A charge on the budget, given back when the charge goes.
class TPictureCharge {
public:
    TPictureCharge() = default;
    // Takes bytes from the budget; false (and no charge) when fewer are left.
    bool Take(std::uint64_t bytes);
    ~TPictureCharge() { Release(); }
    TPictureCharge(TPictureCharge&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
    TPictureCharge& operator=(TPictureCharge&& other) noexcept;
    TPictureCharge(const TPictureCharge&) = delete;
    TPictureCharge& operator=(const TPictureCharge&) = delete;
    std::uint64_t Bytes() const { return bytes_; }
    void Release();

private:
    std::uint64_t bytes_ = 0;
};
