/*
 * Checks the mipmap builder against texels worked out by hand, against its own result when run in
 * place, and against levels read back from OpenGL. Pictures are packed rows of three-byte texels:
 * LevelBelow makes one level, Chain repeats it down to 1 x 1, and UploadedLevels reads the same
 * sequence from the bound texture. The OpenGL tests need a headless context, and the last one
 * skips unless the renderer is llvmpipe.
 */
#include "scene/MipmapLevels.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "scene/GLMaterial.h"
#include "scene/RenderContext.h"
#include "tests/support/HeadlessGLContext.h"

#ifndef GL_BGR
#define GL_BGR 0x80E0
#endif
#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif

namespace {

using Texels = std::vector<uint8_t>;

Texels LevelBelow(const Texels& above, int width, int height) {
    // Three bytes per texel and no padding between rows: a 6 x 5 picture gives a 3 x 2 level of 18
    // bytes.
    Texels below(3UL * MipmapSideBelow(width) * MipmapSideBelow(height));
    MakeMipmapLevelBelow(above.data(), width, height, below.data());
    return below;
}

// A picture's every level from level 0 down to 1 x 1, as MakeMipmapLevelBelow makes them.
std::vector<Texels> Chain(Texels texels, int width, int height) {
    std::vector<Texels> levels{texels};
    // Runs until both sides are 1; a side that gets there first stays at 1. A 6 x 5 picture gives
    // 6 x 5, 3 x 2 and 1 x 1.
    while (width > 1 || height > 1) {
        levels.push_back(LevelBelow(levels.back(), width, height));
        width = MipmapSideBelow(width);
        height = MipmapSideBelow(height);
    }
    return levels;
}

Texels RandomTexels(int width, int height, unsigned seed) {
    // The fixed seed gives the same texels on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    Texels texels(3UL * width * height);
    for (uint8_t& value : texels) value = static_cast<uint8_t>(random());
    return texels;
}

Texels Grey(std::initializer_list<uint8_t> values) {
    Texels texels;
    // One value fills all three channels, so the tables need one number per texel.
    for (uint8_t value : values) texels.insert(texels.end(), {value, value, value});
    return texels;
}

TEST(MipmapLevels, EachTexelIsTheMeanOfTheRowMeansRoundedHalfUp) {
    // Rows first, then the two rows' means, each rounded half up: not the
    // plain rounded mean of four, which gives the third, fourth and sixth
    // cases one less.
    struct Case {
        uint8_t topLeft, topRight, bottomLeft, bottomRight, expected;
    };
    // For 255, 254, 0, 0 the top row's mean of 254.5 becomes 255 and the bottom's is 0; their mean
    // of 127.5 becomes 128. The plain mean of four, 127.25, would give 127.
    const Case cases[] = {
        {10, 20, 30, 40, 25}, {0, 1, 1, 0, 1},         {0, 1, 0, 0, 1},           {0, 0, 0, 1, 1},
        {3, 0, 0, 0, 1},      {255, 254, 0, 0, 128},   {255, 255, 255, 255, 255}, {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelBelow(Grey({c.topLeft, c.topRight, c.bottomLeft, c.bottomRight}), 2, 2), Grey({c.expected}))
            << int(c.topLeft) << " " << int(c.topRight) << " " << int(c.bottomLeft) << " " << int(c.bottomRight);

    // The three channels of a texel are kept apart.
    EXPECT_EQ(LevelBelow({0, 100, 200, 2, 102, 202, 4, 104, 204, 6, 106, 206}, 2, 2), (Texels{3, 103, 203}));
}

TEST(MipmapLevels, OddSidesLeaveOutTheirLastTexelsAndSidesOfOneStayOne) {
    struct Case {
        int width, height;
        Texels above, expected;
    };
    // In the 5 x 3 case the left texel has row means 1 and 9, giving 5, and the right one 5 and
    // 13, giving 9. Any 99 taken in would raise these results.
    const Case cases[] = {
        {3, 1, Grey({10, 20, 90}), Grey({15})},          // the third texel left out
        {1, 4, Grey({10, 20, 30, 41}), Grey({15, 36})},  // pairs of rows
        {5, 3, Grey({0, 2, 4, 6, 99, 8, 10, 12, 14, 99, 99, 99, 99, 99, 99}), Grey({5, 9})},  // the last row and column left out
        {1, 1, Grey({7}), Grey({7})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelBelow(c.above, c.width, c.height), c.expected) << c.width << " x " << c.height;
}

TEST(MipmapLevels, MadeInPlaceTheLevelIsTheSame) {
    for (auto [width, height] : {std::pair{64, 32}, std::pair{7, 5}, std::pair{1, 16}, std::pair{16, 1}}) {
        Texels texels = RandomTexels(width, height, 3);
        // Made first, because the call in place overwrites its own source.
        const Texels separate = LevelBelow(texels, width, height);
        // Source and target are one buffer, so a builder that wrote over texels it still had to
        // read would give a different level.
        MakeMipmapLevelBelow(texels.data(), width, height, texels.data());
        // The buffer keeps its old size, so what is left behind the smaller level is cut off
        // before comparing.
        texels.resize(separate.size());
        EXPECT_EQ(texels, separate) << width << " x " << height;
    }
}

// Every level of the bound texture, read back.
std::vector<Texels> UploadedLevels(int width, int height) {
    std::vector<Texels> levels;
    // The default alignment of 4 would pad a row of three texels from 9 bytes to 12 and overrun
    // the buffers, which are sized without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int level = 0;; ++level) {
        levels.emplace_back(3UL * width * height);
        glGetTexImage(GL_TEXTURE_2D, level, GL_BGR, GL_UNSIGNED_BYTE, levels.back().data());
        if (width == 1 && height == 1) return levels;
        width = MipmapSideBelow(width);
        height = MipmapSideBelow(height);
    }
}

TEST(MipmapLevels, AMipmappedTextureIsUploadedWithEveryLevel) {
    HeadlessGLContext gl(8, 8);
    REQUIRE_GL_CONTEXT(gl);
    for (auto [width, height] : {std::pair{64, 16}, std::pair{6, 5}}) {
        const Texels texels = RandomTexels(width, height, 11);
        TGLTexture texture;
        texture.Image().Assign(TBitmap24(width, height, texels));
        texture.SetEnabled(true);
        texture.SetMinFilter(miLinearMipmapLinear);
        TRenderContextInfo rci;
        texture.Apply(rci);
        ASSERT_NE(texture.Handle(), 0u);
        // glGetTexImage reads from the bound texture, so the read-back does not depend on what
        // Apply leaves bound.
        glBindTexture(GL_TEXTURE_2D, texture.Handle());

        // The picture's rows are stored top first; OpenGL's first row is the bottom.
        Texels bottomFirst(texels.size());
        // The chain has to start from the flipped rows: with a height of 5, the row left out is
        // the last in OpenGL's order, which is the picture's top row.
        for (int y = 0; y < height; ++y)
            std::memcpy(&bottomFirst[3UL * width * y], &texels[3UL * width * (height - 1 - y)], 3UL * width);
        EXPECT_EQ(UploadedLevels(width, height), Chain(bottomFirst, width, height)) << width << " x " << height;
        texture.UnApply(rci);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST(MipmapLevels, ThePowerOfTwoLevelsAreTheSoftwareRasterisersOwn) {
    HeadlessGLContext gl(8, 8);
    REQUIRE_GL_CONTEXT(gl);
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // OpenGL leaves the filter for generated mipmaps to the driver, so exact equality is asked of
    // this renderer only.
    if (renderer.find("llvmpipe") == std::string::npos) GTEST_SKIP() << "the driver is " << renderer;

    for (auto [width, height] : {std::pair{256, 64}, std::pair{8, 32}, std::pair{1, 4}}) {
        const Texels texels = RandomTexels(width, height, 5);
        GLuint handle = 0;
        glGenTextures(1, &handle);
        glBindTexture(GL_TEXTURE_2D, handle);
        // Rows one texel wide take 3 bytes; with the default alignment of 4 the driver would
        // expect padding that is not there.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Has to be set before glTexImage2D, because the levels are generated when level 0 is
        // specified.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(UploadedLevels(width, height), Chain(texels, width, height)) << width << " x " << height;
        glDeleteTextures(1, &handle);
    }
}

}  // namespace
