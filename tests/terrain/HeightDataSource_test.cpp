/*
 * Checks how a tile source caches, marks, trims and frees its tiles, and how it answers height
 * queries by plane position. Tiles come from TFunctionHDS, which fills them from Plane, so an
 * expected height is simple arithmetic on the coordinates. BeforePreparing hooks put chosen tiles
 * into other states or make their preparation fail. Watched tiles append themselves to the shared
 * Destroyed list, which lets a test check both which tiles went and in what order. Here the thread
 * budget is left untouched, so tiles are prepared on the requesting thread.
 */
#include "terrain/GLHeightData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "HeightDataFixtures.h"
#include "base/Exceptions.h"

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using T = THeightSampleType;
using S = THeightDataState;

namespace {

// Heights on a plane: linear interpolation reproduces it exactly.
float Plane(int32_t x, int32_t y) { return 3.0f * x + 7.0f * y; }

// Holds pointers to tiles that are already gone: compare them, but do not dereference them.
std::vector<THeightData*> Destroyed;  // tiles whose OnDestroy ran, in order

// The lambda captures nothing and writes to the namespace-scope list, so it still works when a
// tile dies with its source, after the test body has ended.
void Watch(THeightData* tile) {
    tile->OnDestroy = [](THeightData* sender) { Destroyed.push_back(sender); };
}

class HeightDataSource : public ::testing::Test {
protected:
    // Cleared at the start rather than at the end: the source member dies after the test body, and
    // watched tiles it still holds are added to the list then.
    void SetUp() override { Destroyed.clear(); }
    TFunctionHDS source{Plane};
};

TEST_F(HeightDataSource, RequestPreparesOnceAndThenServesFromTheCache) {
    THeightData* tile = source.Request(32, -64, 33, T::Int16);
    EXPECT_EQ(tile->State(), S::Ready);
    EXPECT_EQ(tile->SampleType(), T::Int16);  // written as Float32, converted as asked
    EXPECT_EQ(tile->Owner(), &source);
    EXPECT_EQ(tile->UseCount(), 0);  // a request takes no use
    // Accessors take tile-relative positions: column 1, row 2 of the tile at (32, -64) is plane
    // position (33, -62), whose height is 99 - 434 = -335.
    EXPECT_EQ(tile->Int16Height(1, 2), Plane(33, -62));
    EXPECT_EQ(source.Request(32, -64, 33, T::Int16), tile);
    EXPECT_EQ(source.FindCached(32, -64, 33, T::Int16), tile);
    EXPECT_EQ(source.PreparationsOf(tile), 1);
    // Every one of position, size and type must match.
    EXPECT_EQ(source.FindCached(32, -64, 17, T::Int16), nullptr);
    EXPECT_EQ(source.FindCached(33, -64, 33, T::Int16), nullptr);
}

// The sample type is part of a tile's identity. A lookup that stopped at the first tile with the
// right position and size would return the Int16 tile for both requests.
TEST_F(HeightDataSource, TwoSampleTypesAtOnePositionAreTwoTilesInOneBucket) {
    THeightData* asInt16 = source.Request(0, 0, 5, T::Int16);
    THeightData* asFloat = source.Request(0, 0, 5, T::Float32);
    EXPECT_NE(asInt16, asFloat);
    EXPECT_EQ(asFloat->SampleType(), T::Float32);
    EXPECT_EQ(source.FindCached(0, 0, 5, T::Int16), asInt16);
    EXPECT_EQ(source.FindCached(0, 0, 5, T::Float32), asFloat);
    EXPECT_EQ(source.TileCount(), 2);
}

// The list order is more than bookkeeping, because HeightAt takes the first covering tile. A hit
// moves only the found tile; the others keep their relative order, so a, b, c becomes c, a, b and
// then a, c, b.
TEST_F(HeightDataSource, RequestMovesAFoundTileToTheFrontAndAppendsNewOnes) {
    THeightData* a = source.Request(0, 0, 3, T::Int16);
    THeightData* b = source.Request(2, 0, 3, T::Int16);
    THeightData* c = source.Request(4, 0, 3, T::Int16);
    EXPECT_THAT(source.TileList(), ElementsAre(a, b, c));
    source.Request(4, 0, 3, T::Int16);
    EXPECT_THAT(source.TileList(), ElementsAre(c, a, b));
    source.Request(0, 0, 3, T::Int16);
    EXPECT_THAT(source.TileList(), ElementsAre(a, c, b));
}

struct AreaCase {
    TRect area;
    bool meets;
};

TEST_F(HeightDataSource, MarkDirtyMarksTheTilesThatMeetTheArea) {
    // The tile covers 0..4 on both axes; the area's right and bottom are inclusive.
    for (const AreaCase& c :
         {AreaCase{{-10, -10, -1, -1}, false}, AreaCase{{-10, -10, 0, 0}, true}, AreaCase{{4, 4, 10, 10}, true},
          AreaCase{{5, 0, 10, 10}, false}, AreaCase{{0, 5, 10, 10}, false}, AreaCase{{2, 2, 2, 2}, true}}) {
        // A new source for each area, as a tile that one case marked would still be dirty in the
        // next.
        TFunctionHDS fresh(Plane);
        THeightData* tile = fresh.Request(0, 0, 5, T::Int16);
        // The use makes the second effect of marking visible: a marked tile loses its uses, while
        // one outside the area keeps its count of 1.
        tile->AddUse();
        fresh.MarkDirty(c.area.Left, c.area.Top, c.area.Right, c.area.Bottom);
        EXPECT_EQ(tile->Dirty(), c.meets) << c.area.Left << "," << c.area.Top << "," << c.area.Right;
        EXPECT_EQ(tile->UseCount(), c.meets ? 0 : 1);
    }
}

TEST_F(HeightDataSource, MarkAllDirtyReachesTilesAtTheEdgesOfThePlane) {
    // Left + Size passes the largest 32-bit value.
    source.BeforePreparing = [](THeightData* tile) {
        // Tiles right of column 0 become Empty before any sample is computed. For the far tile,
        // Left() + x in the fill loop would overflow a signed 32-bit integer.
        if (tile->Left() <= 0) return false;
        tile->SetState(S::Empty);
        return true;
    };
    // Left is 2147483627, so Left + 33 would be 2147483660, 13 past the largest value. A wrapped
    // sum would be negative and make the tile seem to miss the area. Top is the smallest 32-bit
    // value, the opposite edge.
    THeightData* far = source.Request(2147483647 - 20, -2147483647 - 1, 33, T::Int16);
    THeightData* near = source.Request(0, 0, 3, T::Int16);
    source.MarkAllDirty();
    EXPECT_TRUE(far->Dirty());
    EXPECT_TRUE(near->Dirty());
}

TEST_F(HeightDataSource, DirtyTileIsReplacedAtOnceAndFreedAtTheNextTrimEvenInUse) {
    // A budget far above what the tiles hold, so that the later trim can free a tile only for
    // being dirty, not for want of room.
    source.SetMaxPoolSize(1 << 30);
    THeightData* old = source.Request(0, 0, 5, T::Int16);
    Watch(old);
    old->AddUse();
    source.MarkAllDirty();
    // Marking voided the first use, so this one brings the count back to 1 and the trim meets a
    // dirty tile that is in use.
    old->AddUse();  // a holder that still keeps it
    THeightData* renewed = source.Request(0, 0, 5, T::Int16);
    EXPECT_NE(renewed, old);
    EXPECT_EQ(source.PreparationsOf(renewed), 1);
    // Until the trim both tiles sit in the list. The old one must stay readable for its holder,
    // although requests no longer find it.
    EXPECT_THAT(source.TileList(), ElementsAre(old, renewed));
    EXPECT_TRUE(Destroyed.empty());

    source.TrimCache();
    EXPECT_THAT(Destroyed, ElementsAre(old));
    EXPECT_THAT(source.TileList(), ElementsAre(renewed));
    EXPECT_EQ(source.FindCached(0, 0, 5, T::Int16), renewed);
}

// Puts tiles of every kind into the cache, in this order: a Ready tile, one in
// use, an Empty one, a Queued one, another Ready one, a Preparing one and a
// Dirty one.
class TrimFixture : public HeightDataSource {
protected:
    void SetUp() override {
        HeightDataSource::SetUp();
        // The tile's left edge selects its fate. Returning true leaves the tile in whatever state
        // the hook gave it, and returning false lets TFunctionHDS fill it.
        source.BeforePreparing = [](THeightData* tile) {
            switch (tile->Left()) {
                case 20: tile->SetState(S::Empty); return true;
                case 30: return true;  // stays Queued
                case 50: tile->SetState(S::Preparing); return true;
                default: return false;
            }
        };
        ready1 = source.Request(0, 0, 9, T::Int16);
        inUse = source.Request(10, 0, 9, T::Int16);
        inUse->AddUse();
        empty = source.Request(20, 0, 9, T::Int16);
        // CreateTile hands back a tile that is still unfinished. Request is for finished tiles, so
        // it does not suit the two that stay Queued or Preparing.
        queued = source.CreateTile(30, 0, 9, T::Int16);
        ready2 = source.Request(40, 0, 9, T::Int16);
        preparing = source.CreateTile(50, 0, 9, T::Int16);
        dirty = source.Request(60, 0, 9, T::Int16);
        // Marked after its preparation, so the dirty tile still holds samples when the trim runs.
        dirty->MarkDirty();
        for (THeightData* tile : source.TileList()) Watch(tile);
    }
    // The bytes of one tile after its conversion to Int16: 9 * 9 samples of 2 bytes, 162 in all.
    static constexpr int32_t kTileBytes = 9 * 9 * 2;
    THeightData *ready1, *inUse, *empty, *queued, *ready2, *preparing, *dirty;
};

TEST_F(TrimFixture, UnderBudgetOnlyDirtyTilesGo) {
    // Three tiles hold samples besides the dirty one: in use or not, all count.
    for (int32_t budget : {3 * kTileBytes, 1 << 30}) {
        // The first budget is 486 bytes, exactly what ready1, inUse and ready2 hold, so reaching
        // the budget does not count as exceeding it. The second round trims the same source again
        // and must free nothing further.
        source.SetMaxPoolSize(budget);
        source.TrimCache();
        EXPECT_THAT(Destroyed, ElementsAre(dirty)) << budget;
        EXPECT_THAT(source.TileList(), ElementsAre(ready1, inUse, empty, queued, ready2, preparing));
    }
}

TEST_F(TrimFixture, OverBudgetEveryUnusedReadyTileGoesAndTheRestKeepTheirOrder) {
    // One byte short, 485 against 486. Freeing ready1 alone would bring the total down to 324, yet
    // ready2 goes too: once over budget, the trim does not stop at the first tile that makes room.
    source.SetMaxPoolSize(3 * kTileBytes - 1);
    source.TrimCache();
    // The dirty tile is last in the list but is freed first, ahead of the tiles evicted for room.
    EXPECT_THAT(Destroyed, ElementsAre(dirty, ready1, ready2));
    EXPECT_THAT(source.TileList(), ElementsAre(inUse, empty, queued, preparing));
    // Eviction has to reach the lookup as well as the list, or FindCached would return a freed
    // tile.
    EXPECT_EQ(source.FindCached(0, 0, 9, T::Int16), nullptr);
    EXPECT_EQ(source.FindCached(40, 0, 9, T::Int16), nullptr);
    EXPECT_EQ(source.FindCached(10, 0, 9, T::Int16), inUse);
    EXPECT_EQ(source.FindCached(20, 0, 9, T::Int16), empty);
    // An evicted position is prepared afresh.
    source.BeforePreparing = nullptr;
    THeightData* again = source.Request(0, 0, 9, T::Int16);
    EXPECT_EQ(again->State(), S::Ready);
    EXPECT_THAT(source.TileList(), ElementsAre(inUse, empty, queued, preparing, again));
}

TEST_F(TrimFixture, ClearWithATileInUseFailsAndFreesNothing) {
    try {
        source.Clear();
        FAIL() << "Clear succeeded";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "ERR: HeightData still in use");
    }
    // The tile in use is second in the list. A Clear that freed tiles while looking for uses would
    // already have destroyed ready1 here, so the check has to cover the whole list first.
    EXPECT_TRUE(Destroyed.empty());
    EXPECT_EQ(source.TileCount(), 7);
    EXPECT_EQ(source.FindCached(10, 0, 9, T::Int16), inUse);

    inUse->Release();
    source.Clear();
    // With the last use released, Clear takes tiles in every state, unfinished ones included, in
    // list order.
    EXPECT_THAT(Destroyed, ElementsAre(ready1, inUse, empty, queued, ready2, preparing, dirty));
    EXPECT_EQ(source.TileCount(), 0);
    EXPECT_EQ(source.FindCached(10, 0, 9, T::Int16), nullptr);
}

TEST(HeightDataSourceLifetime, DestructionFreesTilesInUseAfterTellingTheWatchers) {
    // This test does not use the fixture, so it has to empty the shared list itself.
    Destroyed.clear();
    std::vector<std::string> events;
    // Only the addresses of these two matter: they are the keys under which a notification is
    // added and removed.
    int removedWatcher = 0, watcher = 0;
    {
        TFunctionHDS source(Plane);
        THeightData* tile = source.Request(0, 0, 3, T::Int16);
        tile->AddUse();
        Watch(tile);
        source.FreeNotification(&removedWatcher, [&](THeightDataSource*) { events.push_back("removed"); });
        // Watchers are told while the tiles still exist. Outside destruction, Clear throws for a
        // tile in use; here it must not, as the call runs inside the source's destructor.
        source.FreeNotification(&watcher, [&](THeightDataSource* sender) {
            events.push_back("told");
            EXPECT_TRUE(sender->Destroying());
            EXPECT_TRUE(Destroyed.empty());
            sender->Clear();  // a watcher letting go while the source goes: no failure
        });
        source.RemoveFreeNotification(&removedWatcher);
    }
    EXPECT_THAT(events, ElementsAre("told"));
    // Exactly one entry: the watcher's Clear has freed the tile, and the rest of the destruction
    // must not free it again.
    EXPECT_EQ(Destroyed.size(), 1u);
}

struct PointCase {
    float x, y;
    int32_t left, top;
};

TEST_F(HeightDataSource, HeightAtAPointNoTileCoversMakesATileOneSampleBeforeIt) {
    for (const PointCase& c : {PointCase{5.7f, 3.2f, 4, 2}, PointCase{-0.5f, 0.25f, -1, -1},
                               PointCase{-1.5f, -7.0f, -2, -8}, PointCase{100.0f, 0.0f, 99, -1}}) {
        TFunctionHDS fresh(Plane);
        EXPECT_NEAR(fresh.HeightAt(c.x, c.y, 17), 3.0 * c.x + 7.0 * c.y, 1e-4) << c.x << "," << c.y;
        ASSERT_EQ(fresh.TileCount(), 1);
        THeightData* tile = fresh.TileList()[0];
        EXPECT_EQ(tile->Left(), c.left) << c.x;
        EXPECT_EQ(tile->Top(), c.top) << c.y;
        EXPECT_EQ(tile->Size(), 17);
        EXPECT_EQ(tile->UseCount(), 0);
    }
}

TEST_F(HeightDataSource, HeightAtUsesTheFirstCoveringTileAndSkipsADirtyOne) {
    THeightData* a = source.Request(0, 0, 9, T::Float32);
    THeightData* b = source.Request(8, 0, 9, T::Int16);
    THeightData* c = source.Request(16, 0, 9, T::Int16);
    // The tiles cover columns 0..8, 8..16 and 16..24, so 9.5 lies in b alone. The size 33 matters
    // only when a tile has to be made.
    EXPECT_FLOAT_EQ(source.HeightAt(9.5f, 2.25f, 33), 3 * 9.5f + 7 * 2.25f);
    EXPECT_THAT(source.TileList(), ElementsAre(b, a, c));  // found again, moved to the front
    // x = 8 lies on the shared border: the first tile in the list that covers it wins.
    source.HeightAt(8.0f, 1.0f, 33);
    EXPECT_THAT(source.TileList(), ElementsAre(b, a, c));
    // Only a covers 7.5, so it moves ahead of b, which shows that height queries reorder the list
    // just as requests do.
    source.HeightAt(7.5f, 1.0f, 33);
    EXPECT_THAT(source.TileList(), ElementsAre(a, b, c));

    b->MarkDirty();
    EXPECT_FLOAT_EQ(source.HeightAt(9.5f, 2.25f, 33), 3 * 9.5f + 7 * 2.25f);
    // No clean tile covers 9.5 any more, so a fourth is made and appended. The dirty b stays in
    // the list until a trim.
    ASSERT_EQ(source.TileCount(), 4);
    EXPECT_EQ(source.TileList()[3]->Left(), 8);  // trunc(9.5) - 1
    EXPECT_EQ(source.TileList()[3]->Size(), 33);
}

TEST_F(HeightDataSource, HeightAtAHairBeforeATilesLastSampleReadsItsLastCell) {
    // -1e-8 lies in the tile at -32 (before 0), but -1e-8 + 32 is 32 in single precision.
    THeightData* tile = source.Request(-32, -32, 33, T::Int16);
    ASSERT_EQ(source.TileCount(), 1);
    EXPECT_NEAR(source.HeightAt(-1e-8f, -1e-8f, 33), 0.0f, 1e-4f);
    // Only x is at the border here. Column 32 has no cell to its right, so the read has to fall
    // back to the cell that starts at column 31; the expected height is 7 * -16 = -112.
    EXPECT_NEAR(source.HeightAt(-1e-8f, -16.0f, 33), Plane(0, -16), 1e-4f);
    EXPECT_THAT(source.TileList(), ElementsAre(tile)) << "read from the covering tile";
}

TEST_F(HeightDataSource, HeightAtOnAnEmptyTileIsTheEmptyTileHeight) {
    source.BeforePreparing = [](THeightData* tile) {
        tile->SetState(S::Empty);
        return true;
    };
    EXPECT_EQ(source.HeightAt(3.5f, 3.5f, 9), 0.0f);
    source.SetEmptyTileHeight(-7.5f);
    // The same cached tile answers both calls, so the height for empty tiles is looked up at each
    // query and not fixed at preparation.
    EXPECT_EQ(source.HeightAt(3.5f, 3.5f, 9), -7.5f);
    EXPECT_EQ(source.TileCount(), 1);
}

TEST_F(HeightDataSource, HeightAtAPointOutsideThePlaneFails) {
    // NaN is false in every ordered comparison, so a test written as "too small or too large"
    // would let it through. 3e9 is past the 32-bit range, where converting a float to an integer
    // is undefined.
    for (float x : {std::nanf(""), 3e9f, -3e9f, std::numeric_limits<float>::infinity()}) {
        try {
            source.HeightAt(x, 0, 9);
            FAIL() << x;
        } catch (const Exception& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("outside the tile plane"));
        }
    }
    EXPECT_EQ(source.TileCount(), 0);
}

TEST_F(HeightDataSource, AFailedPreparationIsNeverHandedOutAgain) {
    bool fail = true;
    source.BeforePreparing = [&](THeightData*) -> bool {
        if (fail) throw std::runtime_error("no heights here");
        return false;
    };
    source.SetMaxPoolSize(1 << 30);
    // The exception reaches the requester unchanged. The tile made for this request must not
    // satisfy the next one, or the retry would get a tile without heights.
    EXPECT_THROW(source.Request(0, 0, 5, T::Int16), std::runtime_error);
    fail = false;
    THeightData* tile = source.Request(0, 0, 5, T::Int16);
    EXPECT_EQ(tile->State(), S::Ready);
    source.TrimCache();
    // Under so large a budget a trim frees only dirty tiles, so the failed tile must have been
    // marked dirty for the list to hold just the new one.
    EXPECT_THAT(source.TileList(), ElementsAre(tile));
}

// A tile type of a source's own, made through the factory.
class TTaggedHeightData : public THeightData {
public:
    using THeightData::THeightData;
};

TEST_F(HeightDataSource, TilesComeFromTheInstalledFactory) {
    std::vector<std::tuple<THeightDataSource*, int32_t, int32_t, int32_t, T>> made;
    source.SetTileFactory([&](THeightDataSource* owner, int32_t left, int32_t top, int32_t size, T type) {
        made.emplace_back(owner, left, top, size, type);
        return THeightDataPtr(new TTaggedHeightData(owner, left, top, size, type));
    });
    THeightData* tagged = source.Request(4, 8, 3, T::UInt8);
    EXPECT_NE(dynamic_cast<TTaggedHeightData*>(tagged), nullptr);
    // One call with the arguments of the request, so the factory runs once per tile made.
    EXPECT_THAT(made, ElementsAre(std::tuple{&source, 4, 8, 3, T::UInt8}));
    // A null factory brings back plain tiles; it does not leave the source unable to make any.
    source.SetTileFactory(nullptr);
    EXPECT_EQ(dynamic_cast<TTaggedHeightData*>(source.Request(0, 0, 3, T::UInt8)), nullptr);
}

TEST_F(HeightDataSource, BaseSourceMakesReadyTilesWithoutSamples) {
    THeightDataSource plain;
    // The base class's StartPreparingData only declares the tile Ready. TFunctionHDS relies on
    // this by calling it after writing its samples.
    THeightData* tile = plain.Request(0, 0, 5, T::Int16);
    EXPECT_EQ(tile->State(), S::Ready);
    EXPECT_EQ(tile->DataBytes(), 0);
    // No samples to interpolate: a clear failure, not a read through nothing.
    EXPECT_THROW(plain.HeightAt(10.5f, 10.5f, 5), EAssertionFailed);
}

}  // namespace
