// Writes hostile pictures and loads one, reporting the process's peak memory,
// for picture_memory_test.sh:
//
//   picture_memory_probe write DIR      writes the pictures into DIR
//   picture_memory_probe load FILE      loads FILE as the material library does
//   picture_memory_probe texture FILE   ... and uploads it as a mipmapped texture
//   picture_memory_probe textures FILE...  loads each FILE as a skin or a
//                                           material's texture is loaded, and
//                                           uploads it when OpenGL is there
//   picture_memory_probe scenery FILE   loads the 3DS FILE with its materials
//                                       and uploads every texture, as the
//                                       scenery is drawn
//
// Prints "loaded W x H" or "refused: MESSAGE" (one line per picture), then
// "peak_kb N" (VmHWM), and for the last two modes "maxrss_kb N" (getrusage).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <sys/resource.h>

#include "Chunk3DS.h"
#include "HeadlessGLContext.h"
#include "TestPictures.h"
#include "scene/GLExtensions.h"
#include "scene/GLMaterial.h"
#include "scene/Picture.h"
#include "scene/PictureBudget.h"
#include "models/GLVectorFileObjects.h"

namespace {

long PeakKilobytes();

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

// A one-bit grey PNG of side x side black pixels: some 8 kB for 8192.
std::string OneBitPNG(unsigned side) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, side, side, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    std::vector<png_byte> row((side + 7) / 8, 0);
    for (unsigned y = 0; y < side; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A 3DS cube whose count materials all name the picture texture, one face
// group each.
std::string ManyMaterials3DS(int count, const std::string& texture) {
    std::vector<Chunk3DS> children;
    std::vector<Chunk3DS> meshChildren = {VertexList3DS(CubeVertices3DS())};
    Chunk3DS faces = FaceList3DS(CubeFaces3DS());
    for (int m = 0; m < count; ++m) {
        const std::string name = "M" + std::to_string(m);
        Chunk3DS map(0xA200);
        map.Add(Chunk3DS(0xA300).Str(texture));
        children.push_back(Material3DSChunk(name, {map}));
        faces.Add(MaterialGroup3DS(name, {static_cast<std::uint16_t>(m % 12)}));
    }
    Chunk3DS mapping(0x4140);
    mapping.U16(8);
    for (int v = 0; v < 8; ++v) mapping.F32(0.1f * v).F32(0.05f * v);
    meshChildren.push_back(mapping);
    meshChildren.push_back(faces);
    children.push_back(NamedMesh3DS("Cube", meshChildren));
    return File3DSOf(children).Bytes();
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
    // Pictures of the largest size allowed, a few hundred bytes to a few kB each.
    const std::string largest = FlatJPEG(kMaxPictureSide);
    for (const char* name : {"largest-1.jpg", "largest-2.jpg", "largest-3.jpg"}) WriteFile(dir + "/" + name, largest);
    WriteFile(dir + "/one-bit.png", OneBitPNG(kMaxPictureSide));
    WriteFile(dir + "/materials.3ds", ManyMaterials3DS(12, "largest-1.jpg"));
}

long MaxResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Uploads the texture when there is an OpenGL context.
void Upload(TGLTexture& texture, bool gl) {
    if (!gl) return;
    TRenderContextInfo rci;
    texture.Apply(rci);
    texture.UnApply(rci);
}

// Loads each file as a texture of its own, as the skins and the scenery's
// textures are loaded; a refused picture leaves its texture without one.
int LoadTextures(const std::vector<std::string>& files) {
    HeadlessGLContext gl(16, 16);
    const bool withGL = gl.available();
    if (withGL) ReadGLExtensions(HeadlessGLContext::procAddress);
    std::vector<std::unique_ptr<TGLMaterial>> materials;
    for (const std::string& file : files) {
        auto& material = materials.emplace_back(std::make_unique<TGLMaterial>());
        TGLTexture& texture = material->Texture();
        try {
            texture.Image().LoadFromFile(file);
            texture.SetEnabled(true);
            Upload(texture, withGL);
            std::cout << "loaded " << texture.Image().Width() << " x " << texture.Image().Height() << "\n";
        } catch (const ETextureError& error) {
            std::cout << "refused: " << error.what() << "\n";
        }
    }
    std::cout << "in_use_mb " << (PictureMemoryInUse() >> 20) << "\n";
    std::cout << "peak_kb " << PeakKilobytes() << "\nmaxrss_kb " << MaxResidentKilobytes() << "\n";
    return 0;
}

// Loads a 3DS model with its materials and uploads each material's texture.
int LoadScenery(const std::string& file) {
    HeadlessGLContext gl(16, 16);
    const bool withGL = gl.available();
    if (withGL) ReadGLExtensions(HeadlessGLContext::procAddress);
    TGLMaterialLibrary library;
    {
        TGLFreeForm model;
        model.SetMaterialLibrary(&library);
        model.SetTolerateMissingTextures(true);
        model.LoadFromFile(file);
        model.SetMaterialLibrary(nullptr);
    }
    for (int i = 0; i < library.Count(); ++i) {
        TGLTexture& texture = library.Materials(i).Material().Texture();
        Upload(texture, withGL);
        std::cout << "material " << library.Materials(i).Name() << ": " << texture.Image().Width() << " x "
                  << texture.Image().Height() << ", texture " << texture.Handle() << "\n";
    }
    std::cout << "in_use_mb " << (PictureMemoryInUse() >> 20) << "\n";
    std::cout << "peak_kb " << PeakKilobytes() << "\nmaxrss_kb " << MaxResidentKilobytes() << "\n";
    return 0;
}

long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: picture_memory_probe write DIR | load FILE | texture FILE | textures FILE... | "
                     "scenery FILE\n";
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
    if (mode == "textures") return LoadTextures(std::vector<std::string>(argv + 2, argv + argc));
    if (mode == "scenery") return LoadScenery(path);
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
