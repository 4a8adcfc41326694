#include "scene/JPEGImage.h"

#include "base/FileReading.h"
#include "scene/DataFile.h"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <jpeglib.h>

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

// Decodes into bitmap; on failure returns false with the reason in message.
// Only plain C data lives in this frame, so the jump back skips no destructor.
bool Decode(const unsigned char* data, unsigned long size, TBitmap24* bitmap, char* message, std::size_t messageSize) {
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
    if (cinfo.image_width > kMaxPictureSide || cinfo.image_height > kMaxPictureSide ||
        static_cast<unsigned long long>(cinfo.image_width) * cinfo.image_height > kMaxPicturePixels) {
        std::snprintf(message, messageSize,
                      "the picture claims %u x %u pixels, more than the largest allowed (%u per side)",
                      cinfo.image_width, cinfo.image_height, kMaxPictureSide);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
#ifdef JCS_EXTENSIONS
    cinfo.out_color_space = JCS_EXT_BGR;
#else
    cinfo.out_color_space = JCS_RGB;
#endif
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        std::snprintf(message, messageSize, "unsupported number of colour components (%d)", cinfo.output_components);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    try {
        bitmap->SetSize(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    } catch (const std::exception&) {
        std::snprintf(message, messageSize, "not enough memory for %u x %u pixels", cinfo.output_width,
                      cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = bitmap->ScanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
#ifndef JCS_EXTENSIONS
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
#endif
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

std::string LowerCaseExtension(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = fileName.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

TBitmap24 LoadJPEGFromMemory(const void* data, std::size_t size, const std::string& sourceName) {
    if (size == 0) throw ETextureError("Cannot load JPEG picture \"" + sourceName + "\": the file is empty");
    TBitmap24 bitmap;
    char message[JMSG_LENGTH_MAX + 64];
    if (!Decode(static_cast<const unsigned char*>(data), static_cast<unsigned long>(size), &bitmap, message,
                sizeof message))
        throw ETextureError("Cannot load JPEG picture \"" + sourceName + "\": " + message);
    return bitmap;
}

TBitmap24 LoadJPEGFromFile(const std::string& fileName) {
    std::string bytes;
    try {
        bytes = ReadRegularFile(fileName, kMaxPictureFileSize);
    } catch (const EFileReadError& error) {
        throw ETextureError("Cannot load JPEG picture \"" + fileName + "\": " + error.Reason());
    }
    return LoadJPEGFromMemory(bytes.data(), bytes.size(), fileName);
}

TBitmap24 LoadPictureFromFile(const std::string& fileName) {
    const std::string extension = LowerCaseExtension(fileName);
    if (extension == "jpg" || extension == "jpeg") return LoadJPEGFromFile(LocateDataFile(fileName));
    throw ETextureError("Cannot load picture \"" + fileName + "\": unsupported picture format (" + extension + ")");
}
