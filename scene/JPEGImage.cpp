/*
 * Turns JPEG bytes into pictures through libjpeg, or reads just the size from the header. Both
 * routes install the same error manager, whose callbacks jump back to a setjmp in the frame that
 * owns the decompressor. That frame releases libjpeg's state and returns false with a text, and
 * its caller throws the picture error. A full decode checks side lengths, colour model and memory
 * in that order, picks a scale, and only then starts decompression and grows the picture row by
 * row. The bitmap loaders wrap this and convert the result to 24 bits.
 */
#include "scene/JPEGImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>

#include <jpeglib.h>

#include "base/FileReading.h"
#include "scene/PictureBudget.h"
#include "scene/PictureDecoding.h"

namespace {

// libjpeg reports errors through this manager: the message is kept and
// control jumps back to the decoder, which turns it into an exception once
// libjpeg's state is released. Warnings (corrupt or truncated data that
// libjpeg would paper over) count as errors.
struct JPEGErrorManager {
    // Must stay the first member: libjpeg only knows a pointer to this part, and ErrorExit casts
    // it back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires this callback never to return. The text is formatted before the jump, while
// cinfo still holds the error's code and parameters.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<JPEGErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are dropped here.
    if (level < 0) ErrorExit(cinfo);  // a warning: corrupt data
}

// Decodes into picture; on failure returns false with the reason in message.
// Only plain C data lives in this frame, so the jump back skips no destructor.
bool Decode(const unsigned char* data, unsigned long size, unsigned maxSide, std::uint64_t maxCost,
            TPicture* picture, char* message, std::size_t messageSize) {
    jpeg_decompress_struct cinfo;
    JPEGErrorManager errorManager;
    // The error manager has to be in place before jpeg_create_decompress, since that call can
    // already report an error through it.
    cinfo.err = jpeg_std_error(&errorManager.pub);
    errorManager.pub.error_exit = ErrorExit;
    errorManager.pub.emit_message = EmitMessage;
    errorManager.message[0] = '\0';
    // Returns 0 when first called and 1 when ErrorExit jumps here, so this one branch cleans up
    // after a failure in the libjpeg calls below.
    if (setjmp(errorManager.jump)) {
        std::snprintf(message, messageSize, "%s", errorManager.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from data without copying it, so the buffer must outlive the whole
    // decode.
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
    // libjpeg has no conversion from these two colour spaces to the RGB asked for below, so they
    // are refused here with a clear reason.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        std::snprintf(message, messageSize, "its colours are CMYK, which is not supported (only grey and RGB)");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // A progressive or multi-scan picture keeps all its coefficients until the
    // last scan, at full size whatever the scale: 2 bytes a sample of each
    // component. They must fit in the memory left beside the picture.
    std::uint64_t coefficientBytes = 0;
    if (jpeg_has_multiple_scans(&cinfo)) {
        // Sampling factors are relative to the largest one. With 2x2 luma and 1x1 chroma, maxH and
        // maxV are 2 and each chroma component covers half the width and height.
        int maxH = 1, maxV = 1;
        for (int c = 0; c < cinfo.num_components; ++c) {
            maxH = std::max(maxH, cinfo.comp_info[c].h_samp_factor);
            maxV = std::max(maxV, cinfo.comp_info[c].v_samp_factor);
        }
        for (int c = 0; c < cinfo.num_components; ++c) {
            // Samples are rounded up to blocks of 8, plus one spare block. For a width of 1000,
            // luma at 2/2 gives 1007 / 8 + 1 = 126 blocks and chroma at 1/2 gives 507 / 8 + 1 =
            // 64. The 64-bit start keeps the products from wrapping at 32 bits.
            const std::uint64_t blocksAcross =
                (std::uint64_t{cinfo.image_width} * cinfo.comp_info[c].h_samp_factor / maxH + 7) / 8 + 1;
            const std::uint64_t blocksDown =
                (std::uint64_t{cinfo.image_height} * cinfo.comp_info[c].v_samp_factor / maxV + 7) / 8 + 1;
            coefficientBytes += blocksAcross * blocksDown * 64 * 2;
        }
    }
    // The largest of the scales 1, 1/2, 1/4 and 1/8 whose picture fits in what is left.
    cinfo.scale_num = 1;
    for (cinfo.scale_denom = 1;; cinfo.scale_denom *= 2) {
        // Recomputes output_width and output_height for the current scale, rounding up: 1001
        // pixels at 1/2 become 501. The coefficient bytes are added unchanged at every scale, so
        // shrinking saves only on the picture itself.
        jpeg_calc_output_dimensions(&cinfo);
        if (PictureCost(cinfo.output_width, cinfo.output_height) + coefficientBytes <= maxCost) break;
        if (cinfo.scale_denom == 8) {
            std::snprintf(message, messageSize,
                          "its %u x %u pixels need %s%s, more than the picture memory has left (%s of %s), "
                          "even at an eighth of its size",
                          cinfo.image_width, cinfo.image_height,
                          MegabytesText(PictureCost(cinfo.image_width, cinfo.image_height)).c_str(),
                          coefficientBytes > 0 ? " and more while its scans are decoded" : "",
                          MegabytesText(maxCost).c_str(), MegabytesText(PictureMemoryBudget()).c_str());
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }
    const unsigned long long pictureBytes = 3ull * cinfo.image_width * cinfo.image_height;
    // Based on the full size, not the scaled one, because coefficients are kept at full size. A
    // 1000 x 800 picture gives 2 * 2,400,000 + 16,777,216 = 21,577,216 bytes.
    cinfo.mem->max_memory_to_use = static_cast<long>(2 * pictureBytes + (16ull << 20));
    // Must come after jpeg_read_header, which sets a default, and before jpeg_start_decompress,
    // which fixes the conversion. Grey is expanded to RGB this way.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        std::snprintf(message, messageSize, "unsupported number of colour components (%d)", cinfo.output_components);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    picture->width = static_cast<int>(cinfo.output_width);
    picture->height = static_cast<int>(cinfo.output_height);
    // The file's own size is kept beside the decoded one, so a picture shrunk by the scale loop
    // can still be told from a small one.
    picture->fileWidth = static_cast<int>(cinfo.image_width);
    picture->fileHeight = static_cast<int>(cinfo.image_height);
    picture->channels = 3;
    // jpeg_read_scanlines advances output_scanline, which is why the loop has no counter of its
    // own. The row pointer is fetched anew each time because growing may move the pixels.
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

// Reads the header only and applies no size limit to what it returns. The setjmp sits in a local
// static function, apart from the frame that throws.
std::pair<long long, long long> ReadJPEGSize(const uint8_t* data, std::size_t size, const std::string& sourceName) {
    struct Header {
        static bool Read(const unsigned char* data, unsigned long size, unsigned* width, unsigned* height,
                         char* message, std::size_t messageSize) {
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
            *width = cinfo.image_width;
            *height = cinfo.image_height;
            jpeg_destroy_decompress(&cinfo);
            return true;
        }
    };
    unsigned width = 0, height = 0;
    char message[JMSG_LENGTH_MAX];
    if (size == 0 ||
        !Header::Read(data, static_cast<unsigned long>(size), &width, &height, message, sizeof message))
        ThrowPictureError(TPictureFormat::JPEG, sourceName, size == 0 ? "the file is empty" : message);
    return {width, height};
}

TPicture DecodeJPEG(const uint8_t* data, std::size_t size, const std::string& sourceName, unsigned maxSide,
                    std::uint64_t maxCost) {
    if (size == 0) ThrowPictureError(TPictureFormat::JPEG, sourceName, "the file is empty");
    TPicture picture;
    // Holds the longest libjpeg message with room to spare for the longer texts written by Decode;
    // snprintf cuts off what still does not fit.
    char message[JMSG_LENGTH_MAX + 192];
    if (!Decode(data, static_cast<unsigned long>(size), maxSide, maxCost, &picture, message, sizeof message))
        ThrowPictureError(TPictureFormat::JPEG, sourceName, message);
    return picture;
}

TBitmap24 LoadJPEGFromMemory(const void* data, std::size_t size, const std::string& sourceName) {
    return PictureToBitmap24(
        DecodeJPEG(static_cast<const uint8_t*>(data), size, sourceName, MaxPictureSide(), kNoPictureCostLimit));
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
