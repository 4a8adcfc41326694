// veldt-model on 3DS files: the mushroom the asset tool makes, with and
// without a material library.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "TempDirectory.h"
#include "tools/assets/Mushroom.h"
#include "tools/model_tool/ModelReport.h"

namespace {

// The stream is a temporary that closes at the end of its statement, so the file is complete
// before the path is returned. The path is usable only as long as the caller's folder exists.
std::string WriteMushroom(const TempDirectory& folder) {
    const std::string path = (folder / kMushroomFileName).string();
    const std::vector<std::uint8_t> bytes = MakeMushroom3DS();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

}  // namespace

TEST(ModelTool3DS, MaterialLibraryListsTheMaterialsTheReaderCreated) {
    TempDirectory folder;
    ModelToolOptions options;
    options.file = WriteMushroom(folder);
    options.summary = true;
    options.materialLibrary = true;
    std::string error;
    const OrderedJson report = ReportModel(options, ModelLoadPlan{}, error);
    // Errors are handed back through this string, so an empty one means the file was loaded.
    EXPECT_EQ(error, "");
    EXPECT_FALSE(report.contains("error"));
    ASSERT_EQ(report["mesh_objects"].size(), 1u);
    EXPECT_EQ(report["mesh_objects"][0]["name"], kMushroomMeshName);
    EXPECT_EQ(report["mesh_objects"][0]["face_groups"][0]["material_name"], kMushroomMaterialName);

    const OrderedJson& materials = report["materials_created"];
    // The size is asserted first because the checks below read element 0.
    ASSERT_EQ(materials.size(), 1u) << materials.dump();
    const OrderedJson& m = materials[0];
    EXPECT_EQ(m["name"], kMushroomMaterialName);
    // Colours are reported as fractions of one, so a channel of 227 out of 255 reads about 0.890.
    // The tolerance allows for rounding in singles.
    EXPECT_NEAR(m["diffuse"][0].get<float>(), 227 / 255.0f, 1e-6f);
    EXPECT_EQ(m["diffuse"][3], 1);
    // Specular scaled by 1 - shininess (20 %), alpha included; shininess from the strength (10 %).
    EXPECT_NEAR(m["specular"][0].get<float>(), 60 / 255.0f * 0.8f, 1e-6f);
    EXPECT_NEAR(m["specular"][3].get<float>(), 0.8f, 1e-6f);
    EXPECT_EQ(m["shininess"], 115);
    EXPECT_TRUE(m["texture_file"].is_null());

    // Without the option the face groups name no material and nothing is listed.
    options.materialLibrary = false;
    // The same file is loaded again with only the library switched off, so every difference in the
    // report comes from that option.
    const OrderedJson plain = ReportModel(options, ModelLoadPlan{}, error);
    EXPECT_TRUE(plain["materials_created"].is_null());
    EXPECT_EQ(plain["mesh_objects"][0]["face_groups"][0]["material_name"], "");
}

TEST(ModelTool3DS, ARejectedFileSaysWhy) {
    TempDirectory folder;
    const std::string path = (folder / "cut.3ds").string();
    std::vector<std::uint8_t> bytes = MakeMushroom3DS();
    // Chunks in a 3DS file state their own length, so after the cut the outermost one claims more
    // bytes than the file still holds.
    bytes.resize(bytes.size() / 2);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ModelToolOptions options;
    options.file = path;
    options.materialLibrary = true;
    std::string error;
    // A file that cannot be read does not throw here: the reason arrives in error, and a report is
    // still returned.
    const OrderedJson report = ReportModel(options, ModelLoadPlan{}, error);
    // The file's name, then the reader's own message on one line.
    EXPECT_EQ(error, "Invalid 3DS file \"" + path +
                         "\": An invalid Chunk structure was encountered while reading the database. Usually caused "
                         "by a corrupt database or file.");
    // The size of a JSON null is also 0, so these checks only say that no object or material is
    // listed.
    EXPECT_EQ(report["mesh_objects"].size(), 0u);
    EXPECT_EQ(report["materials_created"].size(), 0u);
}
