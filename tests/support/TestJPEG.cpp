/*
 * Converts between pixel arrays and JPEG data with libjpeg, one row at a time. Writing goes from a
 * TBitmap24 to a file and swaps the channel order on the way; decoding goes from bytes in memory
 * to RGB.
 */
#include "TestJPEG.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

void WriteTestJPEG(const std::string& fileName, const TBitmap24& bitmap, int quality) {
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + fileName);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errorManager;
    cinfo.err = jpeg_std_error(&errorManager);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(bitmap.Width());
    cinfo.image_height = static_cast<JDIMENSION>(bitmap.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set before this call. Quality and sampling
    // factors follow, because this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // No chroma subsampling, so that small colour blocks keep their colours.
    for (int i = 0; i < cinfo.num_components; ++i)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(bitmap.Width()) * 3);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint8_t* bgr = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            // The bitmap's bytes are taken as blue, green, red, while JCS_RGB expects red first,
            // so the outer two are exchanged.
            row[3 * x] = bgr[3 * x + 2];
            row[3 * x + 1] = bgr[3 * x + 1];
            row[3 * x + 2] = bgr[3 * x];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

TestJpegPicture DecodeTestJPEG(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Must stand between reading the header, which picks a default, and starting to decompress. A
    // greyscale file then also yields three bytes a pixel, while fileComponents keeps the file's
    // own count.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    TestJpegPicture picture;
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.fileComponents = info.num_components;
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    while (info.output_scanline < info.output_height) {
        // jpeg_read_scanlines advances output_scanline, so each pass points at the next row's
        // place: with a width of 10, row 2 starts at byte 60.
        JSAMPROW row = &picture.rgb[static_cast<size_t>(info.output_scanline) * picture.width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}
