#pragma once
// What the picture readers share, and each format's decoder. Only the picture
// loading (Picture.cpp) and the readers include this; everyone else calls
// DecodePicture or LoadPicture.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "scene/Picture.h"

// Raises ETextureError: "Cannot load FORMAT picture "sourceName": reason".
[[noreturn]] void ThrowPictureError(TPictureFormat format, const std::string& sourceName, const std::string& reason);

// Refuses, from the header, a picture with no pixels, one wider or taller
// than maxSide, or one that costs more than maxCost (PictureCost), naming the
// size it claims.
void CheckPictureSize(TPictureFormat format, const std::string& sourceName, long long width, long long height,
                      unsigned maxSide, std::uint64_t maxCost);

// "its W x H pixels need X MB, more than the picture memory has left (Y MB of Z MB)".
std::string PictureCostMessage(std::uint64_t width, std::uint64_t height, std::uint64_t maxCost);

// A picture of the given size with no pixel memory yet (see GrowToRows).
TPicture StartPicture(int width, int height, int channels);

// Makes room for the rows 0 .. rows - 1 (the new ones black) and returns the
// first byte of row rows - 1. The storage grows geometrically and never past
// the whole picture, so memory follows the rows decoded. Earlier row pointers
// are invalid afterwards. Raises std::bad_alloc.
uint8_t* GrowToRows(TPicture& picture, int rows);

// The decoders: the data is the whole file; sourceName names it in messages.
// A JPEG picture that would cost more than maxCost is decoded at 1/2, 1/4
// or 1/8 of its size, the largest that fits; the others are refused.
TPicture DecodeJPEG(const uint8_t* data, std::size_t size, const std::string& sourceName, unsigned maxSide,
                    std::uint64_t maxCost);
// The width and height a JPEG header gives (ETextureError when it cannot be read).
std::pair<long long, long long> ReadJPEGSize(const uint8_t* data, std::size_t size, const std::string& sourceName);
TPicture DecodePNG(const uint8_t* data, std::size_t size, const std::string& sourceName, unsigned maxSide,
                   std::uint64_t maxCost);
// BMP and TGA, through stb_image.
TPicture DecodeBMPOrTGA(TPictureFormat format, const uint8_t* data, std::size_t size, const std::string& sourceName,
                        unsigned maxSide, std::uint64_t maxCost);
TPicture DecodePCX(const uint8_t* data, std::size_t size, const std::string& sourceName, unsigned maxSide,
                   std::uint64_t maxCost);
