#include "tools/assets/JpegWriter.h"

#include "base/Exceptions.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <jpeglib.h>

namespace {

// libjpeg reports errors by calling error_exit, which must not return; we
// jump back to EncodeJpeg and turn the message into an exception there.
struct Compression {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

void OnJpegError(j_common_ptr info) {
    auto* compression = static_cast<Compression*>(info->client_data);
    (*info->err->format_message)(info, compression->message);
    std::longjmp(compression->jump, 1);
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality) {
    if (quality < 1 || quality > 100)
        throw Exception("Invalid JPEG quality " + std::to_string(quality) + ": it must be 1 to 100");

    // Kept on the heap so that its fields stay valid after the error jump.
    auto compression = std::make_unique<Compression>();
    Compression* c = compression.get();
    c->info.err = jpeg_std_error(&c->errors);
    c->errors.error_exit = OnJpegError;
    c->info.client_data = c;

    if (setjmp(c->jump) != 0) {
        jpeg_destroy_compress(&c->info);
        std::free(c->buffer);
        throw Exception(std::string("JPEG compression failed: ") + c->message);
    }

    jpeg_create_compress(&c->info);
    jpeg_mem_dest(&c->info, &c->buffer, &c->size);
    c->info.image_width = static_cast<JDIMENSION>(image.Width);
    c->info.image_height = static_cast<JDIMENSION>(image.Height);
    c->info.input_components = 3;
    c->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c->info);
    jpeg_set_quality(&c->info, quality, TRUE);
    // Optimised Huffman tables: smaller files, still the same bytes every run.
    c->info.optimize_coding = TRUE;
    jpeg_start_compress(&c->info, TRUE);
    while (c->info.next_scanline < c->info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.Pixel(0, static_cast<int>(c->info.next_scanline)));
        jpeg_write_scanlines(&c->info, &row, 1);
    }
    jpeg_finish_compress(&c->info);

    std::vector<uint8_t> bytes(c->buffer, c->buffer + c->size);
    jpeg_destroy_compress(&c->info);
    std::free(c->buffer);
    return bytes;
}
