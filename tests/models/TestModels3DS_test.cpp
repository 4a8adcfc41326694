/*
 * Loads the .3ds and .prj models found under an installed assimp model folder in two ways: as raw
 * records through TFile3DS, and as finished meshes through TGLFreeForm. Both tests take their
 * paths from Files3DS and skip when it returns none, so a machine without the collection does not
 * fail. A file named empty.3ds is the one expected failure: the first test checks its error text,
 * the second passes over it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "models/File3DS.h"
#include "models/GLVectorFileObjects.h"

namespace {

const std::filesystem::path kModels = "/usr/share/assimp/models";

// Every file of the test-model collection whose extension is .3ds or .prj (any letter case).
std::vector<std::filesystem::path> Files3DS() {
    std::vector<std::filesystem::path> files;
    // This check comes first because recursive_directory_iterator throws when the folder does not
    // exist.
    if (!std::filesystem::is_directory(kModels)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kModels)) {
        std::string ext = entry.path().extension().string();
        // The parameter is unsigned char because tolower is undefined for negative values, which a
        // plain char can hold.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (entry.is_regular_file() && (ext == ".3ds" || ext == ".prj")) files.push_back(entry.path());
    }
    // Directory iteration has no defined order; sorting makes output and failures come in the same
    // order on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// Loads a file and all its records; returns the error message, or "" when it loaded.
std::string LoadRecords(const std::filesystem::path& path, int& meshes, int& materials) {
    std::ifstream stream(path, std::ios::binary);
    TFile3DS file;
    try {
        file.LoadFromStream(stream);
        meshes = file.Objects().MeshCount();
        // The returned mesh is dropped: the call is made so that an exception raised while
        // fetching it ends up in the returned message.
        for (int i = 0; i < meshes; ++i) file.Objects().Mesh(i);
        materials = file.Materials().Count();
        for (int i = 0; i < materials; ++i) file.Materials().Material(i);
    } catch (const Exception& error) {
        return error.what();
    }
    return "";
}

}  // namespace

TEST(TestModels3DS, EveryFileLoadsOrIsRejectedClearly) {
    const auto files = Files3DS();
    if (files.empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
    for (const auto& path : files) {
        int meshes = 0, materials = 0;
        const std::string error = LoadRecords(path, meshes, materials);
        if (path.filename() == "empty.3ds") {
            EXPECT_EQ(error, "Stream read error");
            // A rejected file leaves meshes at 0, so the checks below must not run for it.
            continue;
        }
        EXPECT_EQ(error, "") << path;
        EXPECT_GT(meshes, 0) << path;
        std::cout << path.filename() << ": " << meshes << " meshes, " << materials << " materials\n";
    }
}

TEST(TestModels3DS, EveryLoadableFileBuildsSoundMeshes) {
    const auto files = Files3DS();
    if (files.empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
    for (const auto& path : files) {
        if (path.filename() == "empty.3ds") continue;
        TGLMaterialLibrary library;
        TGLFreeForm mesh;
        mesh.SetMaterialLibrary(&library);
        mesh.SetTolerateMissingTextures(true);
        // An ASSERT ends the whole test, so the files after the first one that fails to load are
        // not tried.
        ASSERT_NO_THROW(mesh.LoadFromFile(path.string())) << path;
        ASSERT_GT(mesh.MeshObjects().Count(), 0) << path;
        for (const auto& object : mesh.MeshObjects()) {
            const int vertices = object->Vertices().Count();
            EXPECT_EQ(object->Normals().Count(), vertices) << path;
            EXPECT_TRUE(object->TexCoords().Count() == 0 || object->TexCoords().Count() == vertices) << path;
            for (const auto& group : object->FaceGroups()) {
                // A cast to a reference throws std::bad_cast for a face group of another type,
                // which fails the test.
                const auto& indices = dynamic_cast<const TFGVertexIndexList&>(*group).VertexIndices();
                EXPECT_EQ(indices.Count() % 3, 0) << path;
                // Indices count from 0: with 8 vertices the largest one allowed is 7.
                for (int i = 0; i < indices.Count(); ++i) ASSERT_LT(indices[i], vertices) << path;
            }
        }
    }
}
