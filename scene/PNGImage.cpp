// PNG pictures decoded with libpng into RGB or RGBA rows.

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <png.h>

#include "scene/PictureBudget.h"
#include "scene/PictureDecoding.h"
#include "scene/PNGMemorySource.h"

// libpng requires its error callback not to return. The text is copied into the source first, cut
// to its buffer, so the setjmp branch can report it after the jump.
[[noreturn]] void PNGErrorExit(png_structp png, png_const_charp text) {
    auto* source = static_cast<PNGSource*>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", text);
    png_longjmp(png, 1);
}

// Deliberately empty: passing a null callback instead would make libpng print warnings to stderr.
void PNGIgnoreWarning(png_structp, png_const_charp) {}

void PNGReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PNGSource*>(png_get_io_ptr(png));
    // Compared with the bytes left rather than by adding to position, which could overflow.
    // position never passes size, so the subtraction cannot wrap, and png_error does not return,
    // so the copy is skipped.
    if (length > source->size - source->position) png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
}

namespace {

// Decodes into picture; on failure returns false with the reason in message.
// Only plain C data lives in this frame, so the jump back skips no destructor.
bool Decode(PNGSource* source, unsigned maxSide, std::uint64_t maxCost, TPicture* picture, char* message,
            std::size_t messageSize) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, source, PNGErrorExit, PNGIgnoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is null when either creation failed, so one test covers both; png_destroy_read_struct
    // accepts a null png.
    if (!info) {
        std::snprintf(message, messageSize, "not enough memory to start reading");
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Errors from the libpng calls below land here, so this must be set before the first of them.
    if (setjmp(png_jmpbuf(png))) {
        std::snprintf(message, messageSize, "%s", source->message);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, source, PNGReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (width > maxSide || height > maxSide) {
        std::snprintf(message, messageSize,
                      "the picture claims %u x %u pixels, more than the largest allowed (%u per side)",
                      static_cast<unsigned>(width), static_cast<unsigned>(height), maxSide);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Unlike the JPEG decoder there is no smaller scale to fall back on, so a picture over the
    // limit is refused.
    if (PictureCost(width, height) > maxCost) {
        std::snprintf(message, messageSize, "%s", PictureCostMessage(width, height, maxCost).c_str());
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Everything to 8-bit RGB, with alpha when the picture has any.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Returns 7 for an interlaced picture and 1 otherwise. It has to be called before
    // png_read_update_info, like the conversions above.
    const int passes = png_set_interlace_handling(png);
    // Makes the channel count and row length below describe the converted rows. A palette picture
    // without transparency then reports 3 channels, and grey with alpha reports 4.
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    // Rows are written straight into the picture, so they must be packed exactly: 100 RGBA pixels
    // must take 400 bytes.
    if ((channels != 3 && channels != 4) || png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * channels) {
        std::snprintf(message, messageSize, "unsupported pixel layout (%d channels)", channels);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    picture->width = static_cast<int>(width);
    picture->height = static_cast<int>(height);
    picture->channels = channels;
    picture->fileWidth = picture->width;
    picture->fileHeight = picture->height;
    try {
        // An interlaced picture fills every row in each pass: it needs them all from the start.
        if (passes > 1) GrowToRows(*picture, picture->height);
        // Later passes must get back the same rows, still holding the earlier pixels, for libpng
        // to fill in. With all rows present GrowToRows changes nothing and just returns the
        // address of row y.
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < picture->height; ++y)
                png_read_row(png, GrowToRows(*picture, y + 1), nullptr);
    } catch (const std::bad_alloc&) {
        std::snprintf(message, messageSize, "not enough memory for %u x %u pixels", static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Reads the chunks after the pixels, so damage there still fails the picture.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

TPicture DecodePNG(const uint8_t* data, std::size_t size, const std::string& sourceName, unsigned maxSide,
                   std::uint64_t maxCost) {
    // Serves as both error and I/O pointer, and so must live until Decode has destroyed the read
    // struct.
    PNGSource source{data, size, 0, ""};
    TPicture picture;
    char message[sizeof source.message + 192];
    if (!Decode(&source, maxSide, maxCost, &picture, message, sizeof message))
        ThrowPictureError(TPictureFormat::PNG, sourceName, message);
    return picture;
}
