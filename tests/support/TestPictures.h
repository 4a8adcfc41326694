#pragma once
// Small pictures in every format the picture loader reads, written in memory
// by the tests (JPEG with libjpeg, PNG with libpng, BMP, TGA and PCX by hand).

#include <cstdint>
#include <string>
#include <vector>

// Samples as the file stores them: rows from the top, channels per pixel
// (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA or CMYK).
struct TestSamples {
    int width = 0, height = 0, channels = 3;
    std::vector<uint8_t> samples;

    const uint8_t* At(int x, int y) const { return &samples[(static_cast<std::size_t>(y) * width + x) * channels]; }
};

// A pattern whose every pixel differs: red by column, green by row, blue and
// alpha falling with the column.
TestSamples TestPattern(int width, int height, int channels);

struct TestJPEGOptions {
    bool arithmetic = false;
    bool progressive = false;
    bool cmyk = false;  // the samples are CMYK (4 channels)
    int quality = 100;
};
std::string EncodeTestJPEG(const TestSamples& picture, const TestJPEGOptions& options = {});
// Rewrites the size in a JPEG's frame header (any SOF marker); the data stays.
void SetJPEGFrameSize(std::string& jpeg, unsigned width, unsigned height);
// Rewrites the sample precision in a JPEG's frame header.
void SetJPEGPrecision(std::string& jpeg, int bits);

// PNG of 8-bit samples of 1 to 4 channels; with a palette, the samples are
// indices (1 channel) into palette (RGB triples) and alphas (tRNS, may be empty).
std::string EncodeTestPNG(const TestSamples& picture, bool interlaced = false);
std::string EncodeTestPalettePNG(const TestSamples& indices, const std::vector<uint8_t>& palette,
                                 const std::vector<uint8_t>& alphas);
// PNG of 16-bit samples of 1 to 4 channels (grey, grey and alpha, RGB, RGBA):
// samples holds them row after row, top row first, channels per pixel.
std::string EncodeTestPNG16(int width, int height, int channels, const std::vector<uint16_t>& samples,
                            bool interlaced = false);

// BMP: 3 channels as 24 bits, 4 as 32 bits (BGRA); 1 channel as 8-bit indices
// into palette (RGB triples). Bottom-up unless topDown.
std::string EncodeTestBMP(const TestSamples& picture, bool topDown, const std::vector<uint8_t>& palette = {});
// TGA: 1 channel grey (type 3), 3 BGR, 4 BGRA (type 2), run-length coded
// (types 11, 10) when rle; top-down.
std::string EncodeTestTGA(const TestSamples& picture, bool rle);
// PCX, run-length coded: 1 channel as 8-bit indices with the palette (768
// bytes) at the end, 3 or 4 channels as planes.
std::string EncodeTestPCX(const TestSamples& picture, const std::vector<uint8_t>& palette = {});
