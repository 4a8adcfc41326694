/*
 * Encodes small sample arrays as JPEG, PNG, BMP, TGA and PCX files held in strings. JPEG and PNG
 * go through libjpeg and libpng, while the other formats are written byte by byte with Put16 and
 * Put32. The PNG variants differ only in the colour type, depth and palette they hand to
 * EncodePNG. Two further functions patch the frame header of a finished JPEG, so that it can claim
 * a size or precision its data does not have.
 */
#include "TestPictures.h"

#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace {

// Low byte first, as BMP, TGA and PCX store numbers: 300 becomes 2C 01.
void Put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The I/O pointer is the output string registered with png_set_write_fn, which must outlive the
// write.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void PngFlush(png_structp) {}

// picture holds the rows as PNG stores them; bitDepth 16 takes two of its
// columns a sample, so that its width is twice width.
std::string EncodePNG(const TestSamples& picture, int colourType, bool interlaced, const std::vector<uint8_t>& palette,
                      const std::vector<uint8_t>& alphas, int bitDepth = 8, int width = 0) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed to write a test picture");
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, width > 0 ? width : picture.width, picture.height, bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    // Takes three bytes a colour; one or two left-over bytes at the end are ignored.
    for (std::size_t i = 0; i + 2 < palette.size(); i += 3) colours.push_back({palette[i], palette[i + 1], palette[i + 2]});
    if (!colours.empty()) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    if (!alphas.empty()) png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    std::vector<png_bytep> rows;
    // libpng wants non-const row pointers, though writing without transformations does not change
    // the samples. The pointers refer into picture, so nothing is copied here.
    for (int y = 0; y < picture.height; ++y) rows.push_back(const_cast<png_bytep>(picture.At(0, y)));
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

TestSamples TestPattern(int width, int height, int channels) {
    TestSamples picture{width, height, channels, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each channel follows its own formula so that swapped channels or axes show up. Pixel
            // (2, 1) gets 130, 90, 150 and 145. The casts wrap modulo 256, so the first value at x
            // = 5 is 310 - 256 = 54.
            const uint8_t values[4] = {static_cast<uint8_t>(x * 60 + 10), static_cast<uint8_t>(y * 70 + 20),
                                       static_cast<uint8_t>(230 - x * 40), static_cast<uint8_t>(250 - x * 50 - y * 5)};
            // One channel keeps the first value, two keep the first and the fourth as grey and
            // alpha, and three or four take the values in order.
            if (channels == 1 || channels == 2) picture.samples.push_back(values[0]);
            if (channels == 2) picture.samples.push_back(values[3]);
            if (channels >= 3) picture.samples.insert(picture.samples.end(), values, values + channels);
        }
    return picture;
}

std::string EncodeTestJPEG(const TestSamples& picture, const TestJPEGOptions& options) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // Starting from null and 0 makes libjpeg allocate the buffer and enlarge it as needed. It then
    // belongs to the caller, and its address and size are final only after jpeg_finish_compress.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = picture.channels;
    // cmyk takes precedence over the channel count and needs four channels in picture. Without it,
    // one channel is grey and anything else is treated as RGB.
    cinfo.in_color_space = options.cmyk ? JCS_CMYK : picture.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // The coding options come after jpeg_set_defaults, which would reset them; the progressive
    // script also depends on the component count chosen there.
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    if (options.progressive) jpeg_simple_progression(&cinfo);
    // Full sampling in each component keeps neighbouring pixels from sharing averaged colour.
    for (int i = 0; i < cinfo.num_components; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < picture.height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.At(0, y));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

namespace {

// Finds the first start-of-frame marker, beginning after the two bytes of the start-of-image
// marker. C4, C8 and CC lie in the same range but do not start a frame. The loop bound guarantees
// that the bytes up to offset 8, which the setters below change, exist.
std::size_t FrameHeader(const std::string& jpeg) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<uint8_t>(jpeg[i + 1]);
        if (jpeg[i] == '\xFF' && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return i;
    }
    throw std::runtime_error("no frame header in the test JPEG");
}

}  // namespace

void SetJPEGFrameSize(std::string& jpeg, unsigned width, unsigned height) {
    const std::size_t frame = FrameHeader(jpeg);
    // After the marker and length, 2 bytes each, comes the precision at offset 4, then height
    // before width, high byte first. A height of 300 is stored as 01 2C. The compressed data stays
    // as it was.
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height & 0xFF);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width & 0xFF);
}

void SetJPEGPrecision(std::string& jpeg, int bits) { jpeg[FrameHeader(jpeg) + 4] = static_cast<char>(bits); }

std::string EncodeTestPNG(const TestSamples& picture, bool interlaced) {
    const int types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    // The table is indexed by channel count less one, so channels must be from 1 to 4.
    return EncodePNG(picture, types[picture.channels - 1], interlaced, {}, {});
}

std::string EncodeTestPNG16(int width, int height, int channels, const std::vector<uint16_t>& samples,
                            bool interlaced) {
    // Stored big-endian, as PNG keeps them.
    TestSamples bytes{width * 2, height, channels, {}};
    // Each sample becomes two bytes, which is why the byte picture is twice as wide. The true
    // width is passed separately for the header: 4 RGB pixels make rows of 24 bytes.
    for (uint16_t sample : samples) {
        bytes.samples.push_back(static_cast<uint8_t>(sample >> 8));
        bytes.samples.push_back(static_cast<uint8_t>(sample & 0xFF));
    }
    const int types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    return EncodePNG(bytes, types[channels - 1], interlaced, {}, {}, 16, width);
}

std::string EncodeTestPalettePNG(const TestSamples& indices, const std::vector<uint8_t>& palette,
                                 const std::vector<uint8_t>& alphas) {
    // Each index is a full byte at the default depth of 8, so indices has one channel. Palette
    // entries beyond the end of alphas are opaque.
    return EncodePNG(indices, PNG_COLOR_TYPE_PALETTE, false, palette, alphas);
}

std::string EncodeTestBMP(const TestSamples& picture, bool topDown, const std::vector<uint8_t>& palette) {
    const int bits = picture.channels * 8;
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits need 9 bytes and take 12.
    const std::size_t rowBytes = (static_cast<std::size_t>(picture.width) * bits + 31) / 32 * 4;
    const std::size_t paletteBytes = palette.size() / 3 * 4;
    // The file header has 14 bytes and the information header 40. A palette of 256 colours adds
    // 1024, so the pixels would start at 1078.
    const std::size_t offset = 14 + 40 + paletteBytes;
    std::string out = "BM";
    Put32(out, static_cast<uint32_t>(offset + rowBytes * picture.height));
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(offset));
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(picture.width));
    // A negative height tells the reader that the top row comes first; it must agree with the row
    // order chosen in the loop below.
    Put32(out, static_cast<uint32_t>(topDown ? -picture.height : picture.height));
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(bits));
    Put32(out, 0);  // no compression
    Put32(out, static_cast<uint32_t>(rowBytes * picture.height));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, static_cast<uint32_t>(palette.size() / 3));
    Put32(out, 0);
    for (std::size_t i = 0; i + 2 < palette.size(); i += 3) {
        // Palette entries are stored as blue, green, red and a zero byte, hence four bytes a
        // colour in paletteBytes.
        out += static_cast<char>(palette[i + 2]);
        out += static_cast<char>(palette[i + 1]);
        out += static_cast<char>(palette[i]);
        out += '\0';
    }
    for (int row = 0; row < picture.height; ++row) {
        // Bottom-up files start with the last row: a height of 3 gives rows 2, 1, 0.
        const int y = topDown ? row : picture.height - 1 - row;
        std::string line;
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            if (picture.channels == 1) line += static_cast<char>(p[0]);
            else {
                line += static_cast<char>(p[2]);
                line += static_cast<char>(p[1]);
                line += static_cast<char>(p[0]);
                if (picture.channels == 4) line += static_cast<char>(p[3]);
            }
        }
        line.resize(rowBytes, '\0');
        out += line;
    }
    return out;
}

std::string EncodeTestTGA(const TestSamples& picture, bool rle) {
    std::string out;
    out += '\0';  // no identification field
    out += '\0';  // no colour map
    // Type 2 is true colour and 3 is grey; adding 8 marks run-length coding, giving 10 and 11.
    out += static_cast<char>((picture.channels == 1 ? 3 : 2) + (rle ? 8 : 0));
    out.append(5, '\0');  // colour map start, length and entry size: none
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(picture.width));
    Put16(out, static_cast<unsigned>(picture.height));
    out += static_cast<char>(picture.channels * 8);
    out += static_cast<char>(0x20 | (picture.channels == 4 ? 8 : 0));  // top-down, alpha bits
    auto pixel = [&](int index) {
        // Turns a running index into column and row, so index 6 in a picture 4 wide is (2, 1).
        const uint8_t* p = picture.At(index % picture.width, index / picture.width);
        std::string bytes;
        if (picture.channels == 1) return std::string(1, static_cast<char>(p[0]));
        bytes += static_cast<char>(p[2]);
        bytes += static_cast<char>(p[1]);
        bytes += static_cast<char>(p[0]);
        if (picture.channels == 4) bytes += static_cast<char>(p[3]);
        return bytes;
    };
    const int count = picture.width * picture.height;
    if (!rle) {
        for (int i = 0; i < count; ++i) out += pixel(i);
        return out;
    }
    // Runs of equal pixels as run packets, the rest as raw packets of one.
    for (int i = 0; i < count;) {
        int run = 1;
        while (i + run < count && run < 128 && pixel(i + run) == pixel(i)) ++run;
        // The high bit marks a run packet and the low seven bits hold the length less one, which
        // limits a run to 128. Five equal pixels give 0x84, and a single one gives 0.
        out += static_cast<char>(run > 1 ? 0x80 | (run - 1) : 0);
        out += pixel(i);
        i += run;
    }
    return out;
}

std::string EncodeTestPCX(const TestSamples& picture, const std::vector<uint8_t>& palette) {
    // Rounded up to an even number, so a width of 5 takes 6 bytes in each plane.
    const unsigned bytesPerLine = static_cast<unsigned>(picture.width + (picture.width & 1));
    std::string out;
    out += '\x0A';
    out += '\x05';
    out += '\x01';
    out += '\x08';
    Put16(out, 0);
    Put16(out, 0);
    // The header holds the last column and row, both inclusive, rather than the size.
    Put16(out, static_cast<unsigned>(picture.width - 1));
    Put16(out, static_cast<unsigned>(picture.height - 1));
    Put16(out, 72);
    Put16(out, 72);
    out.append(48, '\0');
    out += '\0';
    out += static_cast<char>(picture.channels);
    Put16(out, bytesPerLine);
    Put16(out, 1);
    // 70 bytes have been written so far; zeros fill the header up to its fixed 128.
    out.append(128 - out.size(), '\0');
    for (int y = 0; y < picture.height; ++y) {
        std::vector<uint8_t> line;
        // A row stores its planes one after another instead of interleaving the channels, and the
        // padding column is 0.
        for (int plane = 0; plane < picture.channels; ++plane)
            for (unsigned x = 0; x < bytesPerLine; ++x)
                line.push_back(x < static_cast<unsigned>(picture.width) ? picture.At(static_cast<int>(x), y)[plane] : 0);
        for (std::size_t i = 0; i < line.size();) {
            std::size_t run = 1;
            while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
            // A byte with both top bits set is a run count, whose low six bits limit a run to 63.
            // A lone value that has those bits itself must therefore be written as a run of one:
            // C5 becomes C1 C5, while 10 stays 10.
            if (run > 1 || (line[i] & 0xC0) == 0xC0) out += static_cast<char>(0xC0 | run);
            out += static_cast<char>(line[i]);
            i += run;
        }
    }
    if (picture.channels == 1) {
        out += '\x0C';
        out.append(palette.begin(), palette.end());
        // The palette takes exactly 768 bytes at the end of the file, where readers look for it; a
        // shorter one is filled with zeros.
        out.resize(out.size() + 768 - palette.size(), '\0');
    }
    return out;
}
