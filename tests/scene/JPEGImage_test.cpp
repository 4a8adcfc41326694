/*
 * Checks the loading of pictures from disk and the bitmap, material and file stream code around
 * it. The picture tests write a small JPEG of ColourBars into a temporary folder, then load it
 * whole, cut short, damaged or with a rewritten header. JPEG loses detail, so decoded colours are
 * compared within a tolerance. A failed load has to raise the expected exception type with a
 * message that names the file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "TempDirectory.h"
#include "TestJPEG.h"
#include "scene/DataFile.h"
#include "scene/GLMaterial.h"
#include "scene/JPEGImage.h"

namespace {

// 32 x 16 pixels: four 8-pixel-wide colour bars on the top half, grey below.
TBitmap24 ColourBars() {
    TBitmap24 bitmap(32, 16);
    // Indexed by x / 8, so columns 0 to 31 give bars 0 to 3. With the change to grey at row 8,
    // each 8 x 8 block, the unit JPEG encodes, holds one colour.
    const TColor bars[] = {RGBToColor(255, 0, 0), RGBToColor(0, 255, 0), RGBToColor(0, 0, 255),
                           RGBToColor(255, 255, 0)};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) bitmap.SetPixels(x, y, y < 8 ? bars[x / 8] : RGBToColor(128, 128, 128));
    return bitmap;
}

// Compares channel by channel, so a failure shows which of red, green or blue is off.
void ExpectColourNear(TColor actual, TColor expected, int tolerance = 12) {
    EXPECT_NEAR(GetRValue(actual), GetRValue(expected), tolerance);
    EXPECT_NEAR(GetGValue(actual), GetGValue(expected), tolerance);
    EXPECT_NEAR(GetBValue(actual), GetBValue(expected), tolerance);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Reads up to the end of the file, zero bytes included. A file that cannot be opened gives an
    // empty string.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs action, expecting ETextureError whose message contains every fragment.
template <typename Action>
void ExpectTextureError(Action action, std::initializer_list<std::string> fragments) {
    try {
        action();
        ADD_FAILURE() << "no ETextureError";
    } catch (const ETextureError& error) {
        // With no fragments, only the exception type would be checked.
        for (const std::string& fragment : fragments)
            EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos)
                << "message \"" << error.what() << "\" lacks \"" << fragment << "\"";
    }
}

}  // namespace

TEST(JPEGImage, DecodesSizeAndColoursOfAFileWrittenWithLibjpeg) {
    TempDirectory dir;
    const auto path = dir / "bars.JPG";
    WriteTestJPEG(path.string(), ColourBars());

    const TBitmap24 loaded = LoadPictureFromFile(path.string());  // extension in any letter case
    ASSERT_EQ(loaded.Width(), 32);
    ASSERT_EQ(loaded.Height(), 16);
    const TBitmap24 expected = ColourBars();
    // Rows 1 and 6 lie in the bars and row 12 in the grey. The columns fall one in each bar, and
    // each sample is at least two pixels from a change of colour, where the encoding blurs most.
    for (int y : {1, 6, 12})
        for (int x : {2, 12, 20, 29}) {
            // Names the pixel, since a failure inside ExpectColourNear reports only that
            // function's own lines.
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            ExpectColourNear(loaded.Pixels(x, y), expected.Pixels(x, y));
        }
}

TEST(JPEGImage, MissingCorruptTruncatedOrUnsupportedPicturesRaiseClearErrors) {
    TempDirectory dir;
    const auto good = dir / "good.jpg";
    WriteTestJPEG(good.string(), ColourBars());
    // The bytes of a valid file, from which the truncated, header-only and damaged ones are made.
    const std::string bytes = ReadFile(good);

    const auto missing = dir / "missing.jpg";
    ExpectTextureError([&] { LoadJPEGFromFile(missing.string()); }, {"missing.jpg", "No such file or directory"});
    ExpectTextureError([&] { LoadJPEGFromFile(dir.path().string()); }, {dir.path().string(), "it is a folder"});

    const auto empty = dir / "empty.jpg";
    WriteFile(empty, "");
    ExpectTextureError([&] { LoadJPEGFromFile(empty.string()); }, {"empty.jpg", "empty"});

    const auto notJpeg = dir / "text.jpg";
    WriteFile(notJpeg, "This is not a picture at all, only some words.");
    ExpectTextureError([&] { LoadJPEGFromFile(notJpeg.string()); }, {"text.jpg", "JPEG"});

    const auto truncated = dir / "truncated.jpg";
    // The first half still begins like a JPEG, so the error has to come from the data running out,
    // not from the file's type.
    WriteFile(truncated, bytes.substr(0, bytes.size() / 2));
    ExpectTextureError([&] { LoadJPEGFromFile(truncated.string()); }, {"truncated.jpg"});

    const auto headerOnly = dir / "header.jpg";
    WriteFile(headerOnly, bytes.substr(0, 20));
    ExpectTextureError([&] { LoadJPEGFromFile(headerOnly.string()); }, {"header.jpg"});

    std::string damaged = bytes;
    // 0xFF introduces a marker in JPEG data, so a run of 64 of them cannot pass as picture
    // content. The file must have at least 96 bytes for the run to fit; with 600 bytes it covers
    // 200 to 263.
    for (std::size_t i = damaged.size() / 3; i < damaged.size() / 3 + 64; ++i) damaged[i] = '\xFF';
    const auto corrupt = dir / "corrupt.jpg";
    WriteFile(corrupt, damaged);
    ExpectTextureError([&] { LoadJPEGFromFile(corrupt.string()); }, {"corrupt.jpg"});

    WriteFile(dir / "picture.gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00;");
    ExpectTextureError([&] { LoadPictureFromFile((dir / "picture.gif").string()); },
                       {"picture.gif", "not a picture in a known format"});
}

// The sizes in the frame header are rewritten; the pixel data stays that of a
// small picture, so a decoder that believed the header would run out of data
// only after taking the memory the header asks for.
TEST(JPEGImage, PicturesClaimingHugeSizesAreRefusedFromTheHeader) {
    TempDirectory dir;
    const auto good = dir / "small.jpg";
    WriteTestJPEG(good.string(), ColourBars());
    const std::string bytes = ReadFile(good);
    const std::size_t frame = bytes.find("\xFF\xC0");  // baseline frame header
    // Without this marker there would be no place to write the sizes, so the test stops here.
    ASSERT_NE(frame, std::string::npos);

    struct Case {
        unsigned width, height;
        bool refusedForSize;
    };
    // Each side is tried at one above the limit with the other side small, so both are checked
    // separately. A side of exactly kMaxPictureSide is still allowed.
    const Case cases[] = {
        {20000, 20000, true},           {65500, 65500, true},         {kMaxPictureSide + 1, 8, true},
        {8, kMaxPictureSide + 1, true}, {kMaxPictureSide, 16, false},  // within the limits: fails later, on the missing
                                                                       // data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::string claimed = bytes;
        // After the two marker bytes come two of length and one of precision, so the height is at
        // offsets 5 and 6 and the width at 7 and 8, high byte first. A side of 20000, 0x4E20, is
        // written as 0x4E, 0x20.
        claimed[frame + 5] = static_cast<char>(c.height >> 8);
        claimed[frame + 6] = static_cast<char>(c.height & 0xFF);
        claimed[frame + 7] = static_cast<char>(c.width >> 8);
        claimed[frame + 8] = static_cast<char>(c.width & 0xFF);
        const auto path = dir / "claims.jpg";
        WriteFile(path, claimed);
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels";
        try {
            LoadJPEGFromFile(path.string());
            ADD_FAILURE() << "no ETextureError";
        } catch (const ETextureError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.find("claims.jpg") != std::string::npos, true) << message;
            // Works both ways: a refused size must be given in the message, and the allowed one
            // must fail with some other message.
            EXPECT_EQ(message.find(size + ", more than the largest allowed") != std::string::npos, c.refusedForSize)
                << message;
        }
    }
}

TEST(MaterialLibrary, AddImageMaterialSetsUpTheTextureOrAddsNothingOnFailure) {
    TempDirectory dir;
    const auto path = dir / "ground.jpg";
    WriteTestJPEG(path.string(), ColourBars());
    TGLMaterialLibrary library;

    // The failing call comes first, on an empty library, so the count of 0 shows that no half-made
    // material stays behind.
    EXPECT_THROW(library.AddImageMaterial("Sorn", (dir / "nowhere.jpg").string(), true), ETextureError);
    EXPECT_EQ(library.Count(), 0);

    TGLLibMaterial* material = library.AddImageMaterial("Sorn", path.string(), true);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(library.LibMaterialByName("Sorn"), material);
    EXPECT_EQ(library.LibMaterialByName("sorn"), nullptr);  // names are case-sensitive
    const TGLTexture& texture = material->Material().Texture();
    EXPECT_TRUE(texture.Enabled());
    EXPECT_EQ(texture.MinFilter(), miLinearMipmapLinear);
    EXPECT_EQ(texture.MagFilter(), maLinear);
    EXPECT_EQ(texture.TextureMode(), tmModulate);
    EXPECT_TRUE(texture.Image().Persistent());
    EXPECT_EQ(texture.Image().Width(), 32);
    EXPECT_EQ(texture.Image().Height(), 16);
    // Column 20 lies in bar 20 / 8 = 2, the blue one.
    ExpectColourNear(texture.Image().Bitmap().Pixels(20, 3), RGBToColor(0, 0, 255));

    // A bitmap material keeps a copy of the pixels.
    TBitmap24 bitmap(2, 2);
    bitmap.SetPixels(1, 0, RGBToColor(1, 2, 3));
    TGLLibMaterial* fromBitmap = library.AddTextureMaterial("tile00", bitmap);
    bitmap.SetPixels(1, 0, 0);
    EXPECT_EQ(fromBitmap->Material().Texture().Image().Bitmap().Pixels(1, 0), RGBToColor(1, 2, 3));
    // One for Sorn and one for tile00: the failed first attempt has left no entry.
    EXPECT_EQ(library.Count(), 2);
}

TEST(Bitmap24, StoresBlueGreenRedAndRejectsPositionsOutside) {
    TBitmap24 bitmap(3, 2);
    // A TColor keeps red in its lowest byte, the reverse of the order in the bitmap's memory.
    bitmap.SetPixels(2, 1, 0x00332211);  // red 0x11, green 0x22, blue 0x33
    const uint8_t* line = bitmap.ScanLine(1);
    // Pixel 2 starts at byte 2 * 3 = 6 of its row.
    EXPECT_EQ(line[6], 0x33);
    EXPECT_EQ(line[7], 0x22);
    EXPECT_EQ(line[8], 0x11);
    // Columns run from 0 to 2 and rows from 0 to 1, so these are the first positions outside.
    EXPECT_THROW(bitmap.Pixels(3, 0), Exception);
    EXPECT_THROW(bitmap.ScanLine(2), Exception);
    EXPECT_THROW(bitmap.SetSize(-1, 4), Exception);
}

TEST(DataFile, MissingFileRaisesAnErrorNamingIt) {
    TempDirectory dir;
    try {
        CreateFileStream((dir / "absent.md2").string());
        ADD_FAILURE() << "no EFileOpenError";
    } catch (const EFileOpenError& error) {
        EXPECT_NE(std::string(error.what()).find("absent.md2"), std::string::npos);
    }
    // A folder exists but is refused with the same exception type as a missing file.
    EXPECT_THROW(CreateFileStream(dir.path().string()), EFileOpenError);
    WriteFile(dir / "present.bin", "abc");
    auto stream = CreateFileStream((dir / "present.bin").string());
    EXPECT_EQ(stream->get(), 'a');
}

TEST(DataFile, RefusesWhatIsNotARegularFileOfAllowedSize) {
    TempDirectory dir;
    // Nothing opens this pipe for writing, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(mkfifo((dir / "pipe.md2").c_str(), 0600), 0);
    WriteFile(dir / "three.bin", "abc");
    const std::pair<std::string, std::string> cases[] = {
        {dir.path().string(), "it is a folder, not a file"},
        {(dir / "pipe.md2").string(), "it is a pipe, not a regular file"},  // and does not block
        {(dir / "three.bin").string(), "it holds 3 bytes, more than the 2 this file can have"},
    };
    for (const auto& [name, reason] : cases) {
        try {
            // The second argument is the largest size allowed in bytes, so the three bytes of
            // three.bin are one too many. The folder and the pipe are refused for their kind,
            // whatever the limit.
            CreateFileStream(name, 2);
            ADD_FAILURE() << "no EFileOpenError for " << name;
        } catch (const EFileOpenError& error) {
            // The whole text is compared, so a change of wording in the loader has to be made here
            // too.
            EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + name + "\": " + reason);
        }
    }
}
