#include "game/SkinLookup.h"

#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

void Touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(SkinLookupTest, TheNamedSkinOrAPictureOfTheModelsNameBesideTheModel) {
    const struct {
        std::vector<std::string> filesBeside;
        std::vector<std::string> skinNames;
        const char* found;  // null: none
    } cases[] = {
        {{"grunt.pcx", "tris.pcx"}, {"players/male/grunt.pcx"}, "grunt.pcx"},
        {{"GRUNT.PCX"}, {"players\\male\\grunt.pcx"}, "GRUNT.PCX"},
        // The same stem in another picture format, as converted skins come.
        {{"grunt.bmp"}, {"models/grunt.pcx"}, "grunt.bmp"},
        {{"a.jpg", "b.png"}, {"missing.pcx", "b.pcx"}, "b.png"},
        // No skin named, or none of them there: a picture of the model's own name.
        {{"model.BMP", "other.bmp"}, {}, "model.BMP"},
        {{"model.tga"}, {"gone.pcx"}, "model.tga"},
        // Not pictures, or not there at all.
        {{"grunt.txt", "model.md2x"}, {"grunt.txt"}, nullptr},
        {{}, {"grunt.pcx"}, nullptr},
        {{"other.jpg"}, {""}, nullptr},
    };
    for (const auto& c : cases) {
        TempDirectory folder;
        Touch(folder / "model.md2");
        for (const std::string& file : c.filesBeside) Touch(folder / file);
        std::filesystem::create_directory(folder / "model.png");  // a folder is never a skin
        const auto found = FindSkinBeside(folder / "model.md2", c.skinNames);
        if (c.found) {
            ASSERT_TRUE(found) << c.found;
            EXPECT_EQ(found->filename().string(), c.found);
            EXPECT_EQ(found->parent_path(), folder.path());
        } else {
            EXPECT_FALSE(found) << found->string();
        }
    }
}
