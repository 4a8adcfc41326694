/*
 * Checks that CheckTileRange judges a height after rounding to a 16-bit tile, and that its error
 * names the cell. Each height goes into an otherwise flat map, which must pass or throw an
 * Exception.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "landscape/TileRangeCheck.h"

TEST(TileRangeCheck, FollowsTheRoundingOfTheTiles) {
    struct Case {
        float height;
        bool fits;
    };
    const Case cases[] = {
        {32767.0f, true},
        {32767.49f, true},
        {32767.5f, false},  // 32767.5 rounds to 32768
        {-32768.5f, true},  // rounds to -32768
        {-32769.0f, false},
        {0.0f, true},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false},
    };
    for (const Case& c : cases) {
        tMapOfSingle map(2, 0.0f);
        // The cell lies off the diagonal, so a message with row and column swapped would read
        // [0][1] and fail.
        map[1][0] = c.height;
        if (c.fits) {
            EXPECT_NO_THROW(CheckTileRange(map)) << c.height;
        } else {
            try {
                CheckTileRange(map);
                ADD_FAILURE() << "accepted: " << c.height;
            } catch (const Exception& e) {
                EXPECT_NE(std::string(e.what()).find("at [1][0] is beyond the 16-bit tile range"), std::string::npos)
                    << e.what();
            }
        }
    }
}
