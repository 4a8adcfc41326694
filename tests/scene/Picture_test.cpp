/*
 * Checks the picture loader by encoding small patterns in memory as JPEG, PNG, BMP, TGA and PCX,
 * loading them back and comparing pixels. GoodPictures supplies the encoded bytes with the pixels
 * they should give, and both the pixel test and the damage test run over it. Tests that load by
 * path put their bytes in a temporary directory with WriteFile, while the damage test hands bytes
 * straight to DecodePicture. ExpectRefused is the common check for refusals, so the wording of the
 * loader's messages is part of what is tested. The last test depends on an installed package and
 * skips itself without it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "TempDirectory.h"
#include "TestJPEG.h"
#include "TestPictures.h"
#include "scene/Picture.h"

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends, and the caller
// can load the file at once. Binary mode keeps newline bytes in the picture data from being
// translated on platforms that do so.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The RGB(A) pixels a picture of these samples loads to: grey expanded, palette indices looked up.
TestSamples Expanded(const TestSamples& samples, const std::vector<uint8_t>& palette = {},
                     const std::vector<uint8_t>& alphas = {}) {
    // Alpha comes from the samples (grey with alpha, or RGBA) or from a palette's alpha list. A
    // palette without that list expands to 3 channels.
    const bool alpha = samples.channels == 2 || samples.channels == 4 || !alphas.empty();
    TestSamples out{samples.width, samples.height, alpha ? 4 : 3, {}};
    for (int y = 0; y < samples.height; ++y)
        for (int x = 0; x < samples.width; ++x) {
            const uint8_t* p = samples.At(x, y);
            // Starts as an opaque grey, which is already right for one channel. The branches below
            // overwrite just what differs.
            uint8_t rgba[4] = {p[0], p[0], p[0], 255};
            if (!palette.empty()) {
                // The palette is a flat list of three bytes per colour: index 7 reads bytes 21, 22
                // and 23.
                for (int c = 0; c < 3; ++c) rgba[c] = palette[3 * p[0] + c];
                // The alpha list may be shorter than the palette. With four alphas, indices 4 to
                // 15 fail this test and stay at 255.
                if (p[0] < alphas.size()) rgba[3] = alphas[p[0]];
            } else if (samples.channels >= 3) {
                // Red is already in rgba[0] from the starting grey, so green and blue are all that
                // is left to set.
                rgba[1] = p[1];
                rgba[2] = p[2];
                if (samples.channels == 4) rgba[3] = p[3];
            } else if (samples.channels == 2) {
                rgba[3] = p[1];
            }
            // Copies 3 or 4 bytes by out.channels, so the alpha byte is left behind when the
            // result is RGB.
            out.samples.insert(out.samples.end(), rgba, rgba + out.channels);
        }
    return out;
}

// 16 colours, index i a different colour from i + 1.
std::vector<uint8_t> Palette() {
    std::vector<uint8_t> palette;
    // Gives 16, 242, 77 for i = 1 and 240, 60, 131 for i = 15. The three channels move at
    // different rates, so swapped channels or an index off by one show up as wrong pixels.
    for (int i = 0; i < 16; ++i)
        for (int c : {i * 16, 255 - i * 13, (i * 77) % 256}) palette.push_back(static_cast<uint8_t>(c));
    return palette;
}

// Steps through the palette by 7 modulo 16: 0, 7, 14, 5, 12 and so on. As 7 and 16 share no
// factor, any 16 samples in a row use all 16 indices, and the 5 x 4 picture with its 20 samples
// covers the palette. Neighbouring samples differ, so nibbles or bytes read in the wrong order are
// noticed.
TestSamples Indices(int width, int height) {
    TestSamples indices{width, height, 1, {}};
    for (int i = 0; i < width * height; ++i) indices.samples.push_back(static_cast<uint8_t>((i * 7) % 16));
    return indices;
}

// Expects an ETextureError whose message names the file and holds fragment.
void ExpectRefused(const std::function<void()>& load, const std::string& fileName, const std::string& fragment) {
    // ETextureError is the one type caught. Any other exception leaves this function and fails the
    // test, so a refusal must come as that type and not, say, as a bad allocation.
    try {
        load();
        ADD_FAILURE() << "loaded; expected a refusal with \"" << fragment << "\"";
    } catch (const ETextureError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(fileName), std::string::npos) << message;
        EXPECT_NE(message.find(fragment), std::string::npos) << message;
        // The message must hold no control characters, line breaks included. The cast matters
        // where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative and be
        // counted as below 0x20.
        for (char c : message) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << message;
    }
}

// One encoded picture with the pixels it must load to. The expected samples are in the loaded
// form, RGB or RGBA, not in the form that was encoded, so grey and palette cases pass through
// Expanded first. The tolerance is the largest difference allowed per byte.
struct GoodCase {
    std::string name;  // the file's name: its extension never says the format
    std::string bytes;
    TestSamples expected;
    int tolerance;  // JPEG is lossy
};

// Builds the list anew for each caller. The patterns are tiny because the damage test decodes each
// entry 64 times.
std::vector<GoodCase> GoodPictures() {
    const TestSamples rgb = TestPattern(5, 4, 3), rgba = TestPattern(5, 4, 4), grey = TestPattern(5, 4, 1),
                      greyAlpha = TestPattern(5, 4, 2), indices = Indices(5, 4);
    // Four alphas for sixteen colours, so the palette PNG with alpha also covers indices that have
    // no alpha of their own and must load opaque.
    const std::vector<uint8_t> palette = Palette(), alphas = {255, 0, 128, 64};
    const TestSamples flat = [] {  // long runs, for the run-length coders
        TestSamples picture{40, 3, 3, {}};
        // Pixels are numbered through the whole picture, 40 to a row. Red changes at pixel 70 (row
        // 1, column 30) and blue at pixel 100 (row 2, column 20), so equal pixels continue across
        // row ends and the channels break their runs at different places.
        for (int i = 0; i < 120; ++i)
            for (int c : {i < 70 ? 200 : 10, 30, i < 100 ? 90 : 250}) picture.samples.push_back(static_cast<uint8_t>(c));
        return picture;
    }();
    // For lossy entries the expected pixels are those before encoding, hence 16 steps of
    // tolerance; the lossless formats must match exactly. The last three names carry a wrong
    // extension or none.
    std::vector<GoodCase> cases = {
        {"colour.jpg", EncodeTestJPEG(rgb), rgb, 16},
        {"grey.jpg", EncodeTestJPEG(grey), Expanded(grey), 16},
        {"arithmetic.jpg", EncodeTestJPEG(rgb, {.arithmetic = true}), rgb, 16},
        {"progressive.jpg", EncodeTestJPEG(rgb, {.progressive = true}), rgb, 16},
        {"colour.png", EncodeTestPNG(rgb), rgb, 0},
        {"alpha.png", EncodeTestPNG(rgba), rgba, 0},
        {"grey.png", EncodeTestPNG(grey), Expanded(grey), 0},
        {"grey-alpha.png", EncodeTestPNG(greyAlpha), Expanded(greyAlpha), 0},
        {"interlaced.png", EncodeTestPNG(rgba, true), rgba, 0},
        {"palette.png", EncodeTestPalettePNG(indices, palette, {}), Expanded(indices, palette), 0},
        {"palette-alpha.png", EncodeTestPalettePNG(indices, palette, alphas), Expanded(indices, palette, alphas), 0},
        {"bottom-up.bmp", EncodeTestBMP(rgb, false), rgb, 0},
        {"top-down.bmp", EncodeTestBMP(rgb, true), rgb, 0},
        {"alpha.bmp", EncodeTestBMP(rgba, false), rgba, 0},
        {"palette.bmp", EncodeTestBMP(indices, false, palette), Expanded(indices, palette), 0},
        {"colour.tga", EncodeTestTGA(rgb, false), rgb, 0},
        {"alpha.tga", EncodeTestTGA(rgba, false), rgba, 0},
        {"grey.tga", EncodeTestTGA(grey, false), Expanded(grey), 0},
        {"rle.tga", EncodeTestTGA(flat, true), flat, 0},
        {"rle-alpha.tga", EncodeTestTGA(rgba, true), rgba, 0},
        {"palette.pcx", EncodeTestPCX(indices, palette), Expanded(indices, palette), 0},
        {"colour.pcx", EncodeTestPCX(rgb), rgb, 0},
        {"runs.pcx", EncodeTestPCX(flat), flat, 0},
        {"alpha.pcx", EncodeTestPCX(rgba), rgba, 0},
        // Named for another format: the content decides.
        {"actually-png.jpg", EncodeTestPNG(rgb), rgb, 0},
        {"actually-pcx.bmp", EncodeTestPCX(rgb), rgb, 0},
        {"no-extension", EncodeTestTGA(rgb, false), rgb, 0},
    };
    return cases;
}

}  // namespace

TEST(Picture, EachFormatLoadsToItsPixelsChosenByContent) {
    TempDirectory dir;
    for (const GoodCase& c : GoodPictures()) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / c.name, c.bytes);
        const TPicture picture = LoadPicture((dir / c.name).string());
        // The size checks are ASSERTs because the loop below indexes both arrays by the same i. A
        // mismatch must end the test before it reads past the shorter one.
        ASSERT_EQ(picture.width, c.expected.width);
        ASSERT_EQ(picture.height, c.expected.height);
        ASSERT_EQ(picture.channels, c.expected.channels);
        ASSERT_EQ(picture.pixels.size(), c.expected.samples.size());
        for (std::size_t i = 0; i < picture.pixels.size(); ++i)
            ASSERT_NEAR(picture.pixels[i], c.expected.samples[i], c.tolerance) << "byte " << i;

        // As a texture's bitmap: blue, green, red, alpha dropped.
        const TBitmap24 bitmap = LoadPictureFromFile((dir / c.name).string());
        // The last pixel of the last row is the one that goes wrong when rows are flipped, when
        // row padding is miscounted (a 5 pixel RGB row is 15 bytes, which BMP pads to 16) or when
        // channels are swapped.
        const uint8_t* last = c.expected.At(c.expected.width - 1, c.expected.height - 1);
        // The colour is compared as one packed number, where a single step in the highest byte
        // counts 65536. A per-channel tolerance has no meaning there, so for JPEG the bound admits
        // any colour and just the loading is checked; the loop above has already compared the
        // channels.
        EXPECT_NEAR(bitmap.Pixels(c.expected.width - 1, c.expected.height - 1), RGBToColor(last[0], last[1], last[2]),
                    c.tolerance == 0 ? 0 : 0xFFFFFF);
    }
}

// Each good picture cut short at many points and with a byte flipped at many
// points: loaded, or refused with a message naming the file, never more.
TEST(Picture, DamagedPicturesOfEachFormatLoadOrAreRefusedNamingTheFile) {
    for (const GoodCase& c : GoodPictures()) {
        SCOPED_TRACE(c.name);
        // The decoder works from memory and puts the name it was given into its messages. This
        // name exists nowhere as a file.
        const std::string name = "damaged-" + c.name;
        // Cuts keep 0/32 to 31/32 of the bytes, so the full file is never among them and a refusal
        // can be demanded for each one.
        for (int i = 0; i < 32; ++i) {
            // A cut picture lacks pixels or its end: it is never taken as whole.
            const std::string cut = c.bytes.substr(0, c.bytes.size() * i / 32);
            ExpectRefused([&] { DecodePicture(cut.data(), cut.size(), name); }, name, "");
            std::string flipped = c.bytes;
            // Hits the middle of each of 32 equal slices: for 640 bytes the offsets are 10, 30, 50
            // up to 630. The XOR inverts four bits, so the byte is certain to change, and the
            // offset stays below the size.
            flipped[(flipped.size() * (2 * i + 1)) / 64] ^= 0x5A;
            // Either outcome passes, because a flipped pixel byte can still make a valid picture.
            // What fails is another exception type or a message without the name.
            try {
                DecodePicture(flipped.data(), flipped.size(), name);
            } catch (const ETextureError& error) {
                EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
            }
        }
    }
}

// Pictures made to take memory or to trip the decoder, through the loader
// the material library and the skins use. The memory each costs is measured
// in picture_memory_test.sh.
TEST(Picture, HostilePicturesAreLoadedWithinTheLimitsOrRefusedFromTheHeader) {
    TempDirectory dir;
    const TestSamples small = TestPattern(16, 16, 3);
    // A 16 x 16 picture whose frame header is rewritten to claim 16384 per side. Decoded to RGB
    // that would be 768 MiB from a very small file, so the size must be judged before pixels are
    // allocated.
    std::string arithmeticBomb = EncodeTestJPEG(small, {.arithmetic = true});
    SetJPEGFrameSize(arithmeticBomb, 16384, 16384);
    std::string baselineBomb = EncodeTestJPEG(small);
    SetJPEGFrameSize(baselineBomb, 16384, 16384);
    std::string twelveBit = EncodeTestJPEG(small);
    SetJPEGPrecision(twelveBit, 12);
    std::string oversizedBMP = EncodeTestBMP(TestPattern(8, 2, 3), false);
    // A BMP keeps its width as a little-endian number at offset 18. 8193 is 0x2001, so the bytes
    // are 0x01 and 0x20; the two upper bytes are already zero in a picture 8 pixels wide.
    oversizedBMP[18] = static_cast<char>(8193 & 0xFF);
    oversizedBMP[19] = static_cast<char>(8193 >> 8);
    const std::string tooLarge = "more than the largest allowed (8192 per side)";

    struct Case {
        std::string name, bytes;
        std::string refusal;  // empty: loads
    };
    // The limit is tested from both sides: 8192 wide loads, 8193 does not. One long side is enough
    // to be refused, even at 16384 x 1, so the rule is per side and not by area. The short cases
    // pass the size check and then run out of data: an 8192 pixel RGB row needs 24576 bytes, and
    // the file stops at 4000.
    const Case cases[] = {
        {"arithmetic-bomb.jpg", arithmeticBomb, "16384 x 16384 pixels, " + tooLarge},
        {"baseline-bomb.jpg", baselineBomb, "16384 x 16384 pixels, " + tooLarge},
        {"wide.jpg", EncodeTestJPEG(TestPattern(16384, 1, 3), {.quality = 50}), "16384 x 1 pixels, " + tooLarge},
        {"tall.jpg", EncodeTestJPEG(TestPattern(1, 16384, 3), {.quality = 50}), "1 x 16384 pixels, " + tooLarge},
        {"widest.jpg", EncodeTestJPEG(TestPattern(8192, 1, 3), {.quality = 50}), ""},
        {"cmyk.jpg", EncodeTestJPEG(TestPattern(8, 8, 4), {.cmyk = true}), "CMYK"},
        {"twelve-bit.jpg", twelveBit, "precision 12"},
        {"wide.png", EncodeTestPNG(TestPattern(8193, 1, 3)), "8193 x 1 pixels, " + tooLarge},
        {"tall.tga", EncodeTestTGA(TestPattern(1, 8193, 3), true), "1 x 8193 pixels, " + tooLarge},
        {"wide.pcx", EncodeTestPCX(TestPattern(8193, 1, 3)), "8193 x 1 pixels, " + tooLarge},
        {"wide.bmp", oversizedBMP, "8193 x 2 pixels, " + tooLarge},
        // Headers that claim the largest picture allowed over a few bytes of pixels.
        {"short.bmp", EncodeTestBMP(TestPattern(8192, 1, 3), true).substr(0, 4000), "the file ends early"},
        {"short.tga", EncodeTestTGA(TestPattern(8192, 2, 3), true).substr(0, 4000), "the file ends early"},
        {"short.pcx", EncodeTestPCX(TestPattern(4000, 2, 3)).substr(0, 4000), "the file ends early"},
        {"text.png", "This is a text, not a picture at all.", "not a picture in a known format"},
        {"empty.tga", "", "the file is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        WriteFile(path, c.bytes);
        if (c.refusal.empty())
            EXPECT_NO_THROW(LoadPictureFromFile(path.string()));
        else
            ExpectRefused([&] { LoadPictureFromFile(path.string()); }, path.string(), c.refusal);
    }

    // A picture that ends early is refused wherever it is cut.
    const std::string good = EncodeTestJPEG(TestPattern(64, 48, 3), {.quality = 90});
    const auto cutPath = dir / "cut.jpg";
    // Keeps 0/64 to 63/64 of the file. The same path is rewritten in each round, since opening an
    // output stream truncates what was there.
    for (int i = 0; i < 64; ++i) {
        WriteFile(cutPath, good.substr(0, good.size() * i / 64));
        ExpectRefused([&] { LoadPictureFromFile(cutPath.string()); }, cutPath.string(), "");
    }
}

// The second argument of LoadPicture lowers the limit per side. The long side is the width in some
// files and the height in others, so a reader that checked one dimension alone would be caught.
TEST(Picture, ADriversSmallerLimitIsKeptByEveryReader) {
    TempDirectory dir;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"a.jpg", EncodeTestJPEG(TestPattern(65, 2, 3))},
             {"a.png", EncodeTestPNG(TestPattern(65, 2, 3))},
             {"a.bmp", EncodeTestBMP(TestPattern(2, 65, 3), false)},
             {"a.tga", EncodeTestTGA(TestPattern(65, 2, 3), false)},
             {"a.pcx", EncodeTestPCX(TestPattern(2, 65, 3))}}) {
        SCOPED_TRACE(name);
        WriteFile(dir / name, bytes);
        // Loading the same file at 65 first shows that the limit is inclusive and that the refusal
        // at 64 comes from the limit and not from a fault in the file.
        EXPECT_NO_THROW(LoadPicture((dir / name).string(), 65));
        const std::string path = (dir / name).string();  // clang 14 cannot capture a structured binding
        ExpectRefused([&path] { LoadPicture(path, 64); }, name, "more than the largest allowed (64 per side)");
    }
}

// The JPEG pictures the program has always read decode to libjpeg's own pixels.
TEST(Picture, JPEGPixelsAreLibjpegsOwn) {
    TempDirectory dir;
    for (bool subsampled : {false, true}) {
        const auto path = dir / "ground.jpg";
        // 37 and 21 are not multiples of 8, so the JPEG blocks on the right and bottom edges are
        // partly filled. The colours stay within a byte: x * 7 reaches 252 and y * 11 reaches 220.
        TBitmap24 source(37, 21);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) source.SetPixels(x, y, RGBToColor(x * 7, y * 11, (x * y) % 256));
        WriteTestJPEG(path.string(), source, subsampled ? 75 : 100);
        std::ifstream file(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const TestJpegPicture reference = DecodeTestJPEG(bytes);
        const TPicture picture = LoadPicture(path.string());
        // Exact equality, unlike the tolerance of 16 above: both sides decode the same compressed
        // bytes, so the loss in encoding cancels out and any difference lies in decoding.
        EXPECT_EQ(picture.pixels, reference.rgb);
    }
}

// Real skins from outside: the BMP skins of the MD2 models in Debian's
// assimp-testmodels, and every other picture of that package.
TEST(Picture, PicturesOfTheTestModelsLoad) {
    const std::filesystem::path models = "/usr/share/assimp/models";
    // Probes for one known file, so the test is skipped and not failed on machines without the
    // package.
    if (!std::filesystem::exists(models / "MD2/sydney.bmp")) GTEST_SKIP() << "assimp-testmodels is not installed";
    for (const char* skin : {"MD2/sydney.bmp", "MD2/faerie2.bmp"}) {
        SCOPED_TRACE(skin);
        const TPicture picture = LoadPicture((models / skin).string());
        EXPECT_GT(picture.width, 0);
        EXPECT_GT(picture.height, 0);
    }
    int loaded = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(models)) {
        std::string extension = entry.path().extension().string();
        // Lower-casing lets names such as SKIN.BMP count too. std::tolower is undefined for
        // negative values, hence the cast to unsigned char.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != ".bmp" && extension != ".tga" && extension != ".png" && extension != ".jpg" &&
            extension != ".jpeg" && extension != ".pcx")
            continue;
        SCOPED_TRACE(entry.path().string());
        EXPECT_NO_THROW(LoadPicture(entry.path().string()));
        ++loaded;
    }
    // Guards against a walk that finds nothing and so passes without testing. The counter counts
    // pictures tried; a failed load is reported by the expectation above it.
    EXPECT_GT(loaded, 50);
}
