/*
 * Checks a single height tile: sample conversion, allocation, bounds-checked reads, interpolation,
 * normals, use counting and destruction. Tiles here are built without a source, by MakeTile when
 * samples are needed or directly when the state before allocation matters. Expected failures go
 * through MessageOf, which turns an Exception into its text for comparison with a prefix. Only the
 * last test takes a tile from a source, to show that ownership decides whether Free is allowed.
 */
#include "terrain/GLHeightData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "HeightDataFixtures.h"
#include "base/Exceptions.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;
using T = THeightSampleType;
using IntPoints = std::vector<std::pair<int32_t, int32_t>>;
using FloatPoints = std::vector<std::pair<float, float>>;

namespace {

// Stops before the line number, so that edits to the implementation do not break the comparisons.
const char* kAssertion = "Assertion failure (GLHeightData.cpp, line ";

// Catches Exception only; an error of another type escapes and fails the test. The text returned
// when nothing is thrown matches none of the expected prefixes, so a missing failure shows up too.
template <class F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// A double holds every UInt8, Int16 and Float32 value exactly, so one pair of fields serves all
// the types and the results can be compared for equality.
struct ConversionCase {
    T from;
    double stored;
    T to;
    double expected;
};

class SampleConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(SampleConversion, ConvertsEverySampleWithoutClamping) {
    const ConversionCase c = GetParam();
    // Two by two, so that every element of the block is converted, not just the first.
    THeightDataPtr tile = MakeTile(2, c.from, [&](int32_t, int32_t) { return c.stored; });
    tile->SetSampleType(c.to);
    ASSERT_EQ(tile->SampleType(), c.to);
    const int32_t elementSize = c.to == T::UInt8 ? 1 : c.to == T::Int16 ? 2 : 4;
    EXPECT_EQ(tile->DataBytes(), 4 * elementSize);
    // Exactly one of the three row tables may be set after a conversion. A stale one would let
    // callers read the new block as the old type.
    EXPECT_EQ(tile->UInt8Rows() != nullptr, c.to == T::UInt8);
    EXPECT_EQ(tile->Int16Rows() != nullptr, c.to == T::Int16);
    EXPECT_EQ(tile->Float32Rows() != nullptr, c.to == T::Float32);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(StoredSample(*tile, x, y), c.expected) << x << "," << y;
}

// Bytes become (b - 128) * 128, so 255 gives 16256. Back again it is v / 128 + 128, cut to 8 bits:
// -20000 / 128 is -156, plus 128 is -28, stored as 228. Floats are first rounded to an integer,
// halves to even, so -127.5 becomes -128, then -1, then 127.
INSTANTIATE_TEST_SUITE_P(
    Table, SampleConversion,
    ::testing::Values(ConversionCase{T::UInt8, 0, T::Int16, -16384}, ConversionCase{T::UInt8, 128, T::Int16, 0},
                      ConversionCase{T::UInt8, 255, T::Int16, 16256}, ConversionCase{T::UInt8, 1, T::Float32, -16256},
                      ConversionCase{T::Int16, -20000, T::UInt8, 228},  // no clamping
                      ConversionCase{T::Int16, -127, T::UInt8, 128},    // division truncates toward zero
                      ConversionCase{T::Int16, 32767, T::UInt8, 127}, ConversionCase{T::Int16, -32768, T::UInt8, 128},
                      ConversionCase{T::Int16, -5, T::Float32, -5},
                      ConversionCase{T::Float32, 40000, T::Int16, -25536},  // low 16 bits
                      ConversionCase{T::Float32, 2.5, T::Int16, 2}, ConversionCase{T::Float32, 3.5, T::Int16, 4},
                      ConversionCase{T::Float32, -2.5, T::Int16, -2},
                      ConversionCase{T::Float32, -127.5, T::UInt8, 127},  // rounds to -128 before dividing
                      ConversionCase{T::Float32, -20000.4, T::UInt8, 228},
                      // Beyond every integer range: wraps to 0 instead of failing.
                      ConversionCase{T::Float32, 1e30, T::Int16, 0}, ConversionCase{T::Float32, -1e30, T::UInt8, 128}));

TEST(HeightData, UInt8ThroughInt16KeepsEveryByte) {
    // A 16 x 16 tile holds each byte value once, at column b % 16, row b / 16.
    THeightDataPtr tile = MakeTile(16, T::UInt8, [](int32_t x, int32_t y) { return y * 16 + x; });
    tile->SetSampleType(T::Int16);
    tile->SetSampleType(T::UInt8);
    // The round trip loses nothing, because the Int16 values are exact multiples of 128: byte 1
    // becomes -16256, and -16256 / 128 + 128 is 1 again.
    for (int32_t b = 0; b < 256; ++b) EXPECT_EQ(tile->UInt8Height(b % 16, b / 16), b);
}

TEST(HeightData, SettingTheCurrentTypeOrUnspecifiedChangesNothing) {
    THeightDataPtr tile = MakeTile(3, T::Int16, [](int32_t x, int32_t y) { return x - 7 * y; });
    // The block's address is kept to show that nothing is reallocated; equal samples alone would
    // not prove that.
    int16_t* const block = tile->Int16Data();
    for (T type : {T::Int16, T::Unspecified}) {
        tile->SetSampleType(type);
        EXPECT_EQ(tile->SampleType(), T::Int16);
        EXPECT_EQ(tile->Int16Data(), block);
        EXPECT_EQ(tile->DataBytes(), 18);
        EXPECT_EQ(tile->Int16Height(2, 2), -12);
    }
}

// An Empty tile has nothing to convert, so only its type changes and no block appears.
TEST(HeightData, TypeOfAnEmptyTileChangesWithoutSamples) {
    THeightDataPtr tile(new THeightData(nullptr, 0, 0, 4, T::Int16));
    tile->SetState(THeightDataState::Empty);
    tile->SetSampleType(T::Float32);
    EXPECT_EQ(tile->SampleType(), T::Float32);
    EXPECT_EQ(tile->DataBytes(), 0);
    EXPECT_EQ(tile->Float32Rows(), nullptr);
}

// Ready does not imply samples: the base source makes such tiles. The conversion has to look for
// the block itself and not rely on the state.
TEST(HeightData, TypeOfATileWithoutSamplesChangesWithoutConverting) {
    THeightDataPtr tile(new THeightData(nullptr, 0, 0, 4, T::Float32));
    tile->SetState(THeightDataState::Ready);
    tile->SetSampleType(T::Int16);
    EXPECT_EQ(tile->SampleType(), T::Int16);
    EXPECT_EQ(tile->DataBytes(), 0);
}

// Without samples a known type may change freely, but Unspecified is refused as a starting type,
// and the failed call must leave the type as it was.
TEST(HeightData, ConvertingFromUnspecifiedIsAnAssertion) {
    THeightDataPtr tile(new THeightData(nullptr, 0, 0, 4, T::Unspecified));
    tile->SetState(THeightDataState::Ready);
    EXPECT_THAT(MessageOf([&] { tile->SetSampleType(T::Int16); }), StartsWith(kAssertion));
    EXPECT_EQ(tile->SampleType(), T::Unspecified);
}

TEST(HeightData, AllocateSetsTypeBytesAndRows) {
    for (T type : {T::UInt8, T::Int16, T::Float32}) {
        THeightDataPtr tile(new THeightData(nullptr, 5, 6, 33, T::Unspecified));
        tile->Allocate(type);
        const int32_t elementSize = type == T::UInt8 ? 1 : type == T::Int16 ? 2 : 4;
        EXPECT_EQ(tile->SampleType(), type);
        // For a Float32 tile this is 33 * 33 * 4 = 4356 bytes.
        EXPECT_EQ(tile->DataBytes(), 33 * 33 * elementSize);
        // Row r starts r * Size samples into the block.
        if (type == T::Int16) {
            // The offset counts samples, not bytes: row 32 begins 1056 samples into the block,
            // whatever their size.
            EXPECT_EQ(tile->Int16Rows()[32], tile->Int16Data() + 32 * 33);
        } else if (type == T::UInt8) {
            EXPECT_EQ(tile->UInt8Rows()[32], tile->UInt8Data() + 32 * 33);
        } else {
            EXPECT_EQ(tile->Float32Rows()[32], tile->Float32Data() + 32 * 33);
        }
    }
}

TEST(HeightData, AllocateRejectsASecondBlockUnspecifiedAndImpossibleSizes) {
    THeightDataPtr tile(new THeightData(nullptr, 0, 0, 4, T::Int16));
    // The refusal comes before anything is allocated, since the next call on the same tile has to
    // succeed.
    EXPECT_THAT(MessageOf([&] { tile->Allocate(T::Unspecified); }), StartsWith(kAssertion));
    tile->Allocate(T::Int16);
    EXPECT_THAT(MessageOf([&] { tile->Allocate(T::Float32); }), StartsWith(kAssertion));
    // The refused second call must leave the first block described correctly: still Int16, 4 * 4 *
    // 2 = 32 bytes.
    EXPECT_EQ(tile->SampleType(), T::Int16);
    EXPECT_EQ(tile->DataBytes(), 32);

    // 50000 is positive but too large: 50000 * 50000 is 2.5 billion samples, more than a signed
    // 32-bit count can hold. Computed in 32 bits, the size would wrap.
    for (int32_t size : {0, -3, 50000}) {
        THeightDataPtr bad(new THeightData(nullptr, 0, 0, size, T::Int16));
        EXPECT_THAT(MessageOf([&] { bad->Allocate(T::Int16); }), HasSubstr("size " + std::to_string(size)));
        EXPECT_EQ(bad->DataBytes(), 0);
    }
}

TEST(HeightData, SampleAccessorsCheckColumnRowAndType) {
    THeightDataPtr tile = MakeTile(4, T::Int16, [](int32_t, int32_t) { return 1; });
    // Column and row need separate checks. In a 4 x 4 tile, position (4, 0) would give index 4,
    // which is inside the block but is really sample (0, 1).
    for (const auto& point : IntPoints{{-1, 0}, {0, -1}, {4, 0}, {0, 4}, {std::numeric_limits<int32_t>::min(), 2}}) {
        // Named copies, because a lambda cannot capture structured bindings before C++20.
        const int32_t x = point.first, y = point.second;
        EXPECT_THAT(MessageOf([&] { tile->Int16Height(x, y); }), StartsWith(kAssertion)) << x << "," << y;
        EXPECT_THAT(MessageOf([&] { tile->Height(x, y); }), StartsWith(kAssertion)) << x << "," << y;
    }
    // Samples of a type the tile does not hold are not there to read.
    EXPECT_THAT(MessageOf([&] { tile->Float32Height(1, 1); }), StartsWith(kAssertion));
    THeightDataPtr unprepared(new THeightData(nullptr, 0, 0, 4, T::Unspecified));
    EXPECT_THAT(MessageOf([&] { unprepared->Height(1, 1); }), StartsWith(kAssertion));
}

// Height returns bytes on the Int16 scale, with the same formula as the conversion, so callers get
// comparable heights whatever the tile stores. The other two types come back unchanged.
TEST(HeightData, HeightReadsEveryTypeInSourceUnits) {
    THeightDataPtr bytes = MakeTile(2, T::UInt8, [](int32_t x, int32_t y) {
        return std::array{0, 128, 255, 1}[y * 2 + x];
    });
    EXPECT_EQ(bytes->Height(0, 0), -16384.0f);
    EXPECT_EQ(bytes->Height(1, 0), 0.0f);
    EXPECT_EQ(bytes->Height(0, 1), 16256.0f);
    EXPECT_EQ(bytes->Height(1, 1), -16256.0f);
    EXPECT_EQ(MakeTile(2, T::Int16, [](int32_t, int32_t) { return -300; })->Height(1, 1), -300.0f);
    EXPECT_EQ(MakeTile(2, T::Float32, [](int32_t, int32_t) { return 0.25; })->Height(1, 1), 0.25f);
}

struct HeightAtCase {
    float x, y, expected;
};

TEST(HeightData, HeightAtInterpolatesOnTheTriangleHoldingThePoint) {
    // 0 at (0,0), 10 at (1,0), 20 at (0,1), 30 at (1,1).
    THeightDataPtr cell = MakeTile(2, T::Float32, [](int32_t x, int32_t y) { return 10 * x + 20 * y; });
    // For (0.5, 0.25) the sum starts at corner (1,0): 10 + (0 - 10) * 0.5 + (30 - 10) * 0.25 = 10.
    // For (0.25, 0.5) it starts at (0,1): 20 + (30 - 20) * 0.25 + (0 - 20) * 0.5 = 12.5.
    for (const HeightAtCase& c : {HeightAtCase{0.5f, 0.25f, 10.0f},  // triangle (0,0), (1,0), (1,1)
                                  HeightAtCase{0.25f, 0.5f, 12.5f},  // triangle (0,0), (0,1), (1,1)
                                  HeightAtCase{0.5f, 0.5f, 15.0f},   // on the diagonal: second triangle
                                  HeightAtCase{0.0f, 0.0f, 0.0f}, HeightAtCase{0.9f, 0.1f, 11.0f}})
        EXPECT_FLOAT_EQ(cell->HeightAt(c.x, c.y), c.expected) << c.x << "," << c.y;

    // Not a plane, so that a wrong corner shows: every integer position gives its sample.
    THeightDataPtr bumpy = MakeTile(4, T::Int16, [](int32_t x, int32_t y) { return x * x * 5 - y * 3 + x * y * 7; });
    // Stops one short of the last column and row, as a point there has no cell to its right or
    // below and HeightAt refuses it.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(bumpy->HeightAt(x, y), bumpy->Height(x, y)) << x << "," << y;
    // Inside the cell at (1,1): fx = 0.75 > fy = 0.25 uses corners (2,1), (1,1), (2,2).
    const float h21 = bumpy->Height(2, 1), h11 = bumpy->Height(1, 1), h22 = bumpy->Height(2, 2);
    // The corners are 31, 9 and 42, which gives 31 - 5.5 + 2.75 = 28.25. The other triangle would
    // give 31.75, so choosing the wrong one fails here.
    EXPECT_FLOAT_EQ(bumpy->HeightAt(1.75f, 1.25f), h21 + (h11 - h21) * 0.25f + (h22 - h21) * 0.25f);
}

TEST(HeightData, HeightAtOnAnEmptyTileIsZeroAnywhere) {
    THeightDataPtr tile(new THeightData(nullptr, 0, 0, 5, T::Int16));
    tile->SetState(THeightDataState::Empty);
    // The last point is far outside the tile, so the Empty state has to be tested before the
    // range.
    for (auto [x, y] : FloatPoints{{0.5f, 0.5f}, {3.9f, 0.0f}, {-100.0f, 1e9f}}) EXPECT_EQ(tile->HeightAt(x, y), 0.0f);
}

TEST(HeightData, HeightAtOutsideTheTileFailsClearly) {
    THeightDataPtr tile = MakeTile(3, T::Int16, [](int32_t, int32_t) { return 1; });
    // A tile of size 3 has cells up to, but not including, coordinate 2, so even the exact
    // position of its last sample is refused. NaN and 1e20 have to be caught before they are
    // converted to an integer.
    for (const auto& point :
         FloatPoints{{2.0f, 0.0f}, {0.0f, 2.5f}, {-1.5f, 0.0f}, {std::nanf(""), 0.0f}, {0.0f, 1e20f}}) {
        const float x = point.first, y = point.second;
        EXPECT_THAT(MessageOf([&] { tile->HeightAt(x, y); }), StartsWith(kAssertion)) << x << "," << y;
    }
}

struct NormalCase {
    int32_t x, y;
    TAffineVector scale;
    float dx, dy;  // the expected differences before normalising
};

TEST(HeightData, NormalUsesCentralDifferencesInsideAndOneSidedOnesAtTheBorders) {
    // Rows: y = 0: 0 1 3;  y = 1: 0 2 6;  y = 2: 1 4 9.
    THeightDataPtr tile = MakeTile(3, T::Float32, [](int32_t x, int32_t y) {
        const int rows[3][3] = {{0, 1, 3}, {0, 2, 6}, {1, 4, 9}};
        return rows[y][x];
    });
    const TAffineVector one{1, 1, 1};
    // At (1,1) the differences are 6 - 0 = 6 along the row and 4 - 1 = 3 down the column. In the
    // last case each is multiplied by its own axis scale and by the z scale: 6 * 2 * 0.5 = 6 and 3
    // * 3 * 0.5 = 4.5.
    for (const NormalCase& c :
         {NormalCase{1, 1, one, 6, 3},  // central, not halved
          NormalCase{0, 0, one, 1, 0},  // forward on both axes
          NormalCase{2, 2, one, 5, 3},  // backward on both axes
          NormalCase{2, 0, one, 2, 3}, NormalCase{0, 2, one, 3, 1}, NormalCase{1, 1, {2, 3, 0.5f}, 6, 4.5f}}) {
        const TAffineVector n = tile->Normal(c.x, c.y, c.scale);
        // The third component is 1 before normalising, whatever the scale.
        const float length = std::sqrt(c.dx * c.dx + c.dy * c.dy + 1);
        EXPECT_NEAR(n.x, c.dx / length, 1e-6) << c.x << "," << c.y;
        EXPECT_NEAR(n.y, c.dy / length, 1e-6) << c.x << "," << c.y;
        EXPECT_NEAR(n.z, 1 / length, 1e-6) << c.x << "," << c.y;
    }
}

TEST(HeightData, UsesAreCountedAndVoidedByMarkDirty) {
    THeightDataPtr tile(new THeightData(nullptr, 0, 0, 2, T::Int16));
    // A Release without a matching use stops at 0. A negative count would swallow the next AddUse.
    tile->Release();
    EXPECT_EQ(tile->UseCount(), 0);
    tile->AddUse();
    tile->AddUse();
    tile->Release();
    EXPECT_EQ(tile->UseCount(), 1);
    tile->AddUse();
    tile->MarkDirty();
    EXPECT_TRUE(tile->Dirty());
    EXPECT_EQ(tile->UseCount(), 0);
    tile->AddUse();
    tile->MarkDirty();  // already dirty: the new use stays
    EXPECT_EQ(tile->UseCount(), 1);
}

// Loops until asked to stop; notes that it has ended.
class TLoopingThread : public TThread {
public:
    // The thread has to end here, before the members go, because Execute still writes Ended.
    ~TLoopingThread() override {
        Terminate();
        WaitFor();
    }
    // Atomic, as the looping thread writes it while the test's thread reads it.
    std::atomic<bool> Ended{false};

protected:
    void Execute() override {
        while (!Terminated()) std::this_thread::yield();
        Ended = true;
    }
};

TEST(HeightData, DestructionStopsThePreparationThreadThenCallsOnDestroyBeforeFreeingSamples) {
    // Declared before the tile, so it outlives it. It lives on the stack, so the tile may stop it
    // but must not delete it.
    TLoopingThread thread;
    thread.Start();
    THeightDataPtr tile = MakeTile(2, T::Int16, [](int32_t x, int32_t) { return 40 + x; });
    tile->SetPreparationThread(&thread);
    int calls = 0;
    tile->OnDestroy = [&](THeightData* sender) {
        ++calls;
        // Ended is set after the loop, so the destructor must have waited for the thread and not
        // merely asked it to stop. A preparation still running could otherwise write into samples
        // about to be freed.
        EXPECT_TRUE(thread.Ended);
        EXPECT_EQ(sender->Int16Height(1, 0), 41);
    };
    tile.reset();
    EXPECT_EQ(calls, 1);
}

TEST(HeightData, FreeingATileThatASourceHoldsFailsAndKeepsIt) {
    TFunctionHDS source([](int32_t x, int32_t) { return static_cast<float>(x); });
    THeightData* tile = source.Request(0, 0, 3, T::Float32);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the
    // message starts with this text.
    EXPECT_EQ(MessageOf([&] {
                  tile->Free();
              }).rfind("You should *not* free a THeightData, use \"Release\" instead (GLHeightData.cpp, line ", 0),
              0u);
    // The refusal has to come before the tile is taken apart: it is still listed, still owned and
    // still readable.
    ASSERT_EQ(source.TileList(), std::vector<THeightData*>{tile});
    EXPECT_EQ(tile->Owner(), &source);
    EXPECT_EQ(tile->Height(2, 0), 2.0f);

    bool destroyed = false;
    // A raw pointer, because Free deletes the tile itself; a THeightDataPtr would delete it a
    // second time.
    THeightData* loose = new THeightData(nullptr, 0, 0, 2, T::Int16);
    loose->OnDestroy = [&](THeightData*) { destroyed = true; };
    loose->Free();
    EXPECT_TRUE(destroyed);
}

}  // namespace
