// Writes hostile pictures and loads one, reporting the process's peak memory,
// for picture_memory_test.sh:
//
//   picture_memory_probe write DIR      writes the pictures into DIR
//   picture_memory_probe load FILE      loads FILE as the material library does
//   picture_memory_probe texture FILE   ... and uploads it as a mipmapped texture
//
// Prints "loaded W x H" or "refused: MESSAGE", then "peak_kb N" (VmHWM).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "HeadlessGLContext.h"
#include "TestPictures.h"
#include "scene/GLExtensions.h"
#include "scene/GLMaterial.h"
#include "scene/Picture.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A whole picture of one flat colour, arithmetic coded: a few hundred bytes
// that decode to side x side pixels.
std::string FlatJPEG(unsigned side) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = cinfo.image_height = side;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.arith_code = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(3 * side, 140);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

void WritePictures(const std::string& dir) {
    const TestSamples small = TestPattern(16, 16, 3);
    for (bool arithmetic : {true, false}) {
        const std::string kind = arithmetic ? "arithmetic" : "baseline";
        std::string bomb = EncodeTestJPEG(small, {.arithmetic = arithmetic});
        SetJPEGFrameSize(bomb, 16384, 16384);
        WriteFile(dir + "/" + kind + "-bomb.jpg", bomb);
        // Within the size limit, but the data ends after a few rows.
        SetJPEGFrameSize(bomb, kMaxPictureSide, kMaxPictureSide);
        WriteFile(dir + "/" + kind + "-short.jpg", bomb);
    }
    std::string progressive = EncodeTestJPEG(small, {.progressive = true});
    SetJPEGFrameSize(progressive, kMaxPictureSide, kMaxPictureSide);
    WriteFile(dir + "/progressive-short.jpg", progressive);
    WriteFile(dir + "/small.jpg", EncodeTestJPEG(small));
    WriteFile(dir + "/flat.jpg", FlatJPEG(4096));
}

long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: picture_memory_probe write DIR | load FILE | texture FILE\n";
        return 2;
    }
    const std::string mode = argv[1], path = argv[2];
#if defined(__SANITIZE_ADDRESS__)
    std::cout << "sanitized\n";  // freed memory is held back: peaks are not comparable
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    std::cout << "sanitized\n";
#endif
#endif
    if (mode == "write") {
        WritePictures(path);
        return 0;
    }
    try {
        if (mode == "texture") {
            HeadlessGLContext gl(16, 16);
            if (!gl.available()) {
                std::cerr << "no GL context: " << gl.error() << "\n";
                return 3;
            }
            ReadGLExtensions(HeadlessGLContext::procAddress);
            TGLMaterialLibrary library;
            TGLLibMaterial* material = library.AddImageMaterial("picture", path, false);
            TRenderContextInfo rci;
            material->Material().Texture().Apply(rci);  // uploads it with its mipmaps
            material->Material().Texture().UnApply(rci);
            std::cout << "loaded " << material->Material().Texture().Image().Width() << " x "
                      << material->Material().Texture().Image().Height() << "\n";
        } else {
            const TBitmap24 bitmap = LoadPictureFromFile(path);
            std::cout << "loaded " << bitmap.Width() << " x " << bitmap.Height() << "\n";
        }
    } catch (const ETextureError& error) {
        std::cout << "refused: " << error.what() << "\n";
    }
    std::cout << "peak_kb " << PeakKilobytes() << "\n";
    return 0;
}
