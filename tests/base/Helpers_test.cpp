/*
 * Checks the small base helpers one at a time: number rounding, the assertion's message, the
 * naming of a file inside a caught error, little-endian reads from a stream, and matrix arithmetic
 * on vectors. The tests share no state, so they can run in whatever order. Expected results are
 * written out as literals where they are exact; the geometry test compares within tolerances
 * instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "base/Exceptions.h"
#include "base/Rounding.h"
#include "base/StreamReading.h"
#include "base/VectorGeometry.h"

TEST(Rounding, HalvesGoToEvenAndTruncationGoesTowardZero) {
    struct Case {
        double value;
        int rounded;
        int truncated;
    };
    // Halves are exact in binary, so 0.5, 1.5 and 2.5 really are ties: they give 0, 2 and 2, where
    // rounding half up would give 1, 2 and 3. -2.7 tells the two functions apart, with -3 rounded
    // but -2 truncated.
    const Case cases[] = {
        {0.5, 0, 0},    {1.5, 2, 1},    {2.5, 2, 2},    {-0.5, 0, 0},         {-1.5, -2, -1},
        {-2.5, -2, -2}, {2.4999, 2, 2}, {-2.7, -3, -2}, {1281.5, 1282, 1281},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundToInt(c.value), c.rounded) << c.value;
        EXPECT_EQ(TruncToInt(c.value), c.truncated) << c.value;
    }
}

TEST(Assertion, MessageNamesTheFileAndLine) {
    // The assertion stands two lines below this one, hence + 2. A line put in between makes the
    // expected text wrong.
    const int line = __LINE__ + 2;
    try {
        VELDT_ASSERT(1 + 1 == 3);
        FAIL() << "no exception";
    } catch (const EAssertionFailed& e) {
        // The message carries the file's bare name, without its folders, so the text does not
        // depend on where the sources lie.
        EXPECT_EQ(std::string(e.what()), "Assertion failure (Helpers_test.cpp, line " + std::to_string(line) + ")");
    }
    EXPECT_NO_THROW(VELDT_ASSERT(true));
}

// A reader's error, named at the file's boundary: the class stays, the file and
// the place come first, and the message becomes one line.
TEST(NameFileInError, NamesTheFileKeepsTheClassAndMakesOneLine) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::string expected;
    };
    // A CR LF pair becomes one blank, and the closing LF becomes another, so the first expected
    // text ends in a blank. Data and read errors begin with "Invalid", the plain Exception with
    // "Cannot load".
    const Case cases[] = {
        {"data error with a CR inside",
         [] { throw EInvalidData("read\rthe database.\r\nDone\n"); },
         "Invalid XYZ file \"m.xyz\", line 3: read the database. Done "},
        {"stream read error", [] { throw EReadError(); },
         "Invalid XYZ file \"m.xyz\", line 3: the file ends early (Stream read error)"},
        {"other error with a tab and DEL", [] { throw Exception("a\tb\x7f"); },
         "Cannot load XYZ file \"m.xyz\", line 3: a b\\x7F"},
    };
    for (const Case& c : cases) {
        try {
            try {
                c.raise();
            } catch (Exception& error) {
                // The caught object is changed through the reference, and the bare throw sends on
                // that same object with its class. "throw error" would copy it as a plain
                // Exception, and the handlers for the derived classes below would no longer match.
                NameFileInError(error, "XYZ", "m.xyz", ", line 3");
                throw;
            }
        } catch (const EReadError& error) {
            EXPECT_EQ(std::string(error.what()), c.expected) << c.what;
        } catch (const EInvalidData& error) {
            EXPECT_EQ(std::string(error.what()), c.expected) << c.what;
        } catch (const Exception& error) {
            EXPECT_EQ(std::string(error.what()), c.expected) << c.what;
            EXPECT_EQ(dynamic_cast<const EInvalidData*>(&error), nullptr) << c.what;
        }
    }
    EXPECT_EQ(QuotedExcerpt("short"), "\"short\"");
    // The limit counts the characters kept, not the dots or quotes: 4 of the 50 remain.
    EXPECT_EQ(QuotedExcerpt(std::string(50, 'x'), 4), "\"xxxx...\"");
}

TEST(StreamReading, ReadsLittleEndianValuesAndFailsAtTheEnd) {
    // Read in turn: 34 12 is 0x1234, 78 56 34 12 is 0x12345678, and 00 00 80 3F is 0x3F800000, the
    // float 1.0. The last 01 is left over for the failing read. 0x80 needs its cast because braces
    // refuse a constant that does not fit a signed char.
    const char bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, static_cast<char>(0x80), 0x3F, 0x01};
    // The length is passed because the array holds zero bytes and has no terminator.
    std::istringstream stream(std::string(bytes, sizeof bytes));
    EXPECT_EQ(ReadLittleEndian<uint16_t>(stream), 0x1234);
    EXPECT_EQ(ReadLittleEndian<int32_t>(stream), 0x12345678);
    EXPECT_EQ(ReadLittleEndian<float>(stream), 1.0f);
    try {
        ReadLittleEndian<uint16_t>(stream);  // one byte left
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }
}

TEST(VectorGeometry, RotationAndInverseAgree) {
    const TMatrix rotation = CreateRotationMatrix({0, 0, 1}, kPi / 2);
    const TAffineVector x = VectorTransform(TAffineVector{1, 0, 0}, rotation);
    EXPECT_NEAR(x.x, 0, 1e-6);
    EXPECT_NEAR(x.y, 1, 1e-6);  // counter-clockwise seen from +z
    // Scaled, rotated and moved, as a scene object's matrix is.
    TMatrix scale = IdentityMatrix();
    scale[0].x = 2;
    scale[1].y = 3;
    scale[2].z = 4;
    TMatrix move = IdentityMatrix();
    move[3] = PointMake(5, -6, 7);
    const TMatrix m = MatrixMultiply(MatrixMultiply(scale, rotation), move);
    const TAffineVector p{1.5f, -2, 0.25f};
    // The uneven scale and the move mean that a mere transpose would not undo m. Scaled, turned
    // and moved, p goes from (1.5, -2, 0.25) to (3, -6, 1), (6, 3, 1) and (11, -3, 8), and the
    // inverse must bring it back.
    const TAffineVector back = VectorTransform(VectorTransform(p, m), MatrixInvert(m));
    EXPECT_NEAR(back.x, p.x, 1e-5);
    EXPECT_NEAR(back.y, p.y, 1e-5);
    EXPECT_NEAR(back.z, p.z, 1e-5);
}
