/*
 * Writes small MD2 files in memory and reads their skin names back, with well-formed blocks in one
 * test and damaged ones in the other.
 */
#include "models/FileMD2.h"

#include "MD2Writer.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(MD2SkinNamesTest, TheNamesInsideTheFileUpToTheirFirstNul) {
    MD2Fixture fixture = SmallMD2({"stand01"});
    // Spaces around a name are dropped, while an empty name still keeps its place in the list.
    fixture.skins = {"players/male/grunt.pcx", " padded.pcx ", ""};
    std::istringstream stream(MakeMD2(fixture));
    EXPECT_EQ(TFileMD2::ReadSkinNames(stream), (std::vector<std::string>{"players/male/grunt.pcx", "padded.pcx", ""}));

    fixture.skins.clear();
    std::istringstream none(MakeMD2(fixture));
    EXPECT_TRUE(TFileMD2::ReadSkinNames(none).empty());
}

TEST(MD2SkinNamesTest, ACutOrNegativeSkinBlockIsRefused) {
    MD2Fixture fixture = SmallMD2({"stand01"});
    fixture.skins = {"a.pcx", "b.pcx"};
    const std::string file = MakeMD2(fixture);
    // 68 bytes of header and one 64-byte name fit, then 10 bytes of the second name.
    std::istringstream cut(file.substr(0, 68 + 64 + 10));
    EXPECT_THROW(TFileMD2::ReadSkinNames(cut), EInvalidModelData);
    std::istringstream negative(WithHeaderField(file, md2NumSkins, -1));
    EXPECT_THROW(TFileMD2::ReadSkinNames(negative), EInvalidModelData);
}
