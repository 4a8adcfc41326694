#include "scene/JPEGImage.h"

#include <csetjmp>
#include <cstdio>
#include <new>

#include <jpeglib.h>

#include "base/FileReading.h"
#include "scene/PictureDecoding.h"

namespace {

// libjpeg reports errors through this manager: the message is kept and
// control jumps back to the decoder, which turns it into an exception once
// libjpeg's state is released. Warnings (corrupt or truncated data that
// libjpeg would paper over) count as errors.
struct JPEGErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JPEGErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0) ErrorExit(cinfo);  // a warning: corrupt data
}

// Decodes into picture; on failure returns false with the reason in message.
// Only plain C data lives in this frame, so the jump back skips no destructor.
bool Decode(const unsigned char* data, unsigned long size, unsigned maxSide, TPicture* picture, char* message,
            std::size_t messageSize) {
    jpeg_decompress_struct cinfo;
    JPEGErrorManager errorManager;
    cinfo.err = jpeg_std_error(&errorManager.pub);
    errorManager.pub.error_exit = ErrorExit;
    errorManager.pub.emit_message = EmitMessage;
    errorManager.message[0] = '\0';
    if (setjmp(errorManager.jump)) {
        std::snprintf(message, messageSize, "%s", errorManager.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    // Before jpeg_start_decompress, which already allocates by the width.
    if (cinfo.image_width > maxSide || cinfo.image_height > maxSide) {
        std::snprintf(message, messageSize,
                      "the picture claims %u x %u pixels, more than the largest allowed (%u per side)",
                      cinfo.image_width, cinfo.image_height, maxSide);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        std::snprintf(message, messageSize, "its colours are CMYK, which is not supported (only grey and RGB)");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // A progressive or multi-scan picture keeps all its coefficients until the
    // last scan: 2 bytes a sample, at most twice the decoded picture for three
    // full-size components. A header that asks libjpeg for more fails here
    // instead of taking it.
    const unsigned long long pictureBytes = 3ull * cinfo.image_width * cinfo.image_height;
    cinfo.mem->max_memory_to_use = static_cast<long>(2 * pictureBytes + (16ull << 20));
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        std::snprintf(message, messageSize, "unsupported number of colour components (%d)", cinfo.output_components);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    picture->width = static_cast<int>(cinfo.output_width);
    picture->height = static_cast<int>(cinfo.output_height);
    picture->channels = 3;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = nullptr;
        try {
            row = GrowToRows(*picture, static_cast<int>(cinfo.output_scanline) + 1);
        } catch (const std::bad_alloc&) {
            std::snprintf(message, messageSize, "not enough memory for %u x %u pixels", cinfo.output_width,
                          cinfo.output_height);
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

TPicture DecodeJPEG(const uint8_t* data, std::size_t size, const std::string& sourceName, unsigned maxSide) {
    if (size == 0) ThrowPictureError(TPictureFormat::JPEG, sourceName, "the file is empty");
    TPicture picture;
    char message[JMSG_LENGTH_MAX + 96];
    if (!Decode(data, static_cast<unsigned long>(size), maxSide, &picture, message, sizeof message))
        ThrowPictureError(TPictureFormat::JPEG, sourceName, message);
    return picture;
}

TBitmap24 LoadJPEGFromMemory(const void* data, std::size_t size, const std::string& sourceName) {
    return PictureToBitmap24(DecodeJPEG(static_cast<const uint8_t*>(data), size, sourceName, MaxPictureSide()));
}

TBitmap24 LoadJPEGFromFile(const std::string& fileName) {
    std::string bytes;
    try {
        bytes = ReadRegularFile(fileName, kMaxPictureFileSize);
    } catch (const EFileReadError& error) {
        ThrowPictureError(TPictureFormat::JPEG, fileName, error.Reason());
    }
    return LoadJPEGFromMemory(bytes.data(), bytes.size(), fileName);
}
