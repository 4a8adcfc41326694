// Every data file the program reads, a model in our own sgm format, and every
// real model of the test-model collection, cut short at 64 points and with one
// bit flipped at 64 points: each damaged copy is either rejected with a message
// (an Exception whose text names the file and holds no control character, so
// that it shows on one line) or, where it is still a valid file, loads.
// Anything else (another exception, a crash, a huge allocation) fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "animation/GLActor.h"
#include "base/Exceptions.h"
#include "models/File3DS.h"
#include "models/GLVectorFileObjects.h"
#include "scene/JPEGImage.h"
#include "tools/assets/CharacterFiles.h"
#include "tools/assets/DataFile.h"
#include "MD2Writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kPoints = 64;
constexpr const char* kSgmModelName = "model.sgm";
const std::filesystem::path kTestModels = "/usr/share/assimp/models";

std::string LowerExtension(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::istringstream StreamOf(const Bytes& bytes) { return std::istringstream(std::string(bytes.begin(), bytes.end())); }

// The character model, made once: animation lists are loaded into an actor
// that holds it, as the program does.
const Bytes& CharacterModel() {
    static const Bytes bytes = CharacterModelFile().Make();
    return bytes;
}

TGLActor& CharacterActor() {
    static TGLActor* actor = [] {
        auto* made = new TGLActor;
        std::istringstream stream = StreamOf(CharacterModel());
        made->LoadFromStream("waste.md2", stream);
        return made;
    }();
    return *actor;
}

// The name a damaged file is loaded under, which every rejection must name.
std::string NameFor(const std::string& ext) { return "damaged" + ext; }

// The sgm file: the mushroom and a small animated model, saved in our own format.
const Bytes& SgmModel() {
    static const Bytes bytes = [] {
        TGLFreeForm mesh;
        for (const DataFile& file : AllDataFiles()) {
            if (file.FileName != "mushroom.3ds") continue;
            const Bytes made = file.Make();
            std::istringstream stream = StreamOf(made);
            mesh.LoadFromStream(file.FileName, stream);
        }
        std::istringstream md2(MakeMD2(SmallMD2({"a01", "a02", "b01"})));
        mesh.AddDataFromStream("small.md2", md2);
        std::ostringstream out;
        mesh.SaveToStream("model.sgm", out);
        const std::string text = out.str();
        return Bytes(text.begin(), text.end());
    }();
    return bytes;
}

// Loads bytes through the reader the extension names, as the program and the
// tools do, and uses what it read. Throws whatever the reader throws.
void Load(const std::string& ext, const Bytes& bytes) {
    const std::string name = NameFor(ext);
    if (ext == ".md2") {
        {
            std::istringstream stream = StreamOf(bytes);
            TGLFreeForm mesh;
            mesh.LoadFromStream(name, stream);
            TMeshObjectList& objects = mesh.MeshObjects();
            const int frames = objects.MorphTargetCount();
            if (frames > 0) objects.Lerp(0, frames - 1, 0.5f);
            (void)objects.TriangleCount();
        }
        std::istringstream stream = StreamOf(bytes);
        TGLActor actor;
        actor.LoadFromStream(name, stream);
        actor.SetAnimationMode(aamLoop);
        for (int i = 0; i < actor.Animations().Count(); ++i) {
            actor.PlayAnimation(&actor.Animations().Items(i), false);
            actor.DoProgress(0.25, 0.25 * (i + 1));
        }
    } else if (ext == ".3ds" || ext == ".prj") {
        {
            std::istringstream stream = StreamOf(bytes);
            TGLMaterialLibrary library;
            TGLFreeForm mesh;
            mesh.SetMaterialLibrary(&library);
            mesh.SetTolerateMissingTextures(true);
            mesh.LoadFromStream(name, stream);
            mesh.SetMaterialLibrary(nullptr);
        }
        // The records the mesh builder did not ask for (materials no face uses).
        std::istringstream stream = StreamOf(bytes);
        try {
            TFile3DS file;
            file.LoadFromStream(stream);
            for (int i = 0; i < file.Objects().MeshCount(); ++i) file.Objects().Mesh(i);
            for (int i = 0; i < file.Materials().Count(); ++i) file.Materials().Material(i);
        } catch (Exception& error) {
            NameFileInError(error, "3DS", name);
            throw;
        }
    } else if (ext == ".sgm") {
        std::istringstream stream = StreamOf(bytes);
        TGLFreeForm mesh;
        mesh.LoadFromStream(name, stream);
        TMeshObjectList& objects = mesh.MeshObjects();
        const int frames = objects.MorphTargetCount();
        if (frames > 0) objects.Lerp(0, frames - 1, 0.5f);
        (void)objects.TriangleCount();
    } else if (ext == ".jpg" || ext == ".jpeg") {
        (void)LoadJPEGFromMemory(bytes.data(), bytes.size(), name);
    } else if (ext == ".aaf") {
        std::istringstream stream = StreamOf(bytes);
        TGLActor& actor = CharacterActor();
        actor.Animations().LoadFromStream(name, stream);
        for (int i = 0; i < actor.Animations().Count(); ++i) {
            actor.PlayAnimation(&actor.Animations().Items(i), false);
            actor.DoProgress(0.25, 0.25 * (i + 1));
        }
    } else {
        FAIL() << "no reader for \"" << ext << "\"";
    }
}

enum class Outcome { Loaded, Rejected };

// Loads and reports the outcome; a rejection must carry a one-line message
// that names the file, and only the project's own exceptions count as
// rejections.
Outcome Try(const std::string& ext, const Bytes& bytes, const std::string& what) {
    try {
        Load(ext, bytes);
        return Outcome::Loaded;
    } catch (const Exception& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("\"" + NameFor(ext) + "\""), std::string::npos)
            << what << ": the message does not name the file: " << message;
        const auto control = std::find_if(message.begin(), message.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F;
        });
        EXPECT_EQ(control, message.end()) << what << ": a control character in the message: " << message;
        return Outcome::Rejected;
    } catch (const std::exception& error) {
        ADD_FAILURE() << what << ": raised a foreign exception: " << error.what();
    } catch (...) {
        ADD_FAILURE() << what << ": raised something that is not an exception";
    }
    return Outcome::Rejected;
}

// Cuts at 64 points spread over the file (the empty file among them), then
// flips one bit at 64 points spread over it, a different bit each time.
void CheckDamagedCopies(const std::string& name, const Bytes& whole) {
    const std::string ext = LowerExtension(name);
    const std::size_t size = whole.size();
    int cutsLoaded = 0, cutsRejected = 0, flipsLoaded = 0, flipsRejected = 0;

    std::vector<std::size_t> cuts;
    for (int i = 0; i < kPoints; ++i) cuts.push_back(size * i / kPoints);
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (const std::size_t cut : cuts) {
        const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const Outcome outcome = Try(ext, prefix, name + " cut to " + std::to_string(cut) + " bytes");
        (outcome == Outcome::Loaded ? cutsLoaded : cutsRejected)++;
        if (cut == 0) {
            EXPECT_EQ(outcome, Outcome::Rejected) << name << ": the empty file loaded";
        }
    }

    std::vector<std::size_t> flips;
    for (int i = 0; i < kPoints && size > 0; ++i) flips.push_back(size * (2 * i + 1) / (2 * kPoints));
    Bytes damaged = whole;
    for (std::size_t i = 0; i < flips.size(); ++i) {
        const auto mask = static_cast<std::uint8_t>(1u << (i % 8));
        damaged[flips[i]] ^= mask;
        const Outcome outcome =
            Try(ext, damaged,
                name + " with bit " + std::to_string(i % 8) + " of byte " + std::to_string(flips[i]) + " flipped");
        (outcome == Outcome::Loaded ? flipsLoaded : flipsRejected)++;
        damaged[flips[i]] ^= mask;
    }
    std::cout << name << " (" << size << " bytes): cuts " << cutsRejected << " rejected, " << cutsLoaded
              << " loaded; flips " << flipsRejected << " rejected, " << flipsLoaded << " loaded\n";
}

// ---- the program's data files ----

class DamagedDataFile : public testing::TestWithParam<std::string> {};

TEST_P(DamagedDataFile, IsRejectedClearlyOrLoads) {
    const std::string name = GetParam();
    Bytes whole;
    if (name == kCharacterModelFileName) {
        whole = CharacterModel();
    } else if (name == kSgmModelName) {
        whole = SgmModel();
    } else {
        for (const DataFile& file : AllDataFiles()) {
            if (file.FileName == name) whole = file.Make();
        }
    }
    ASSERT_FALSE(whole.empty()) << name;
    ASSERT_EQ(Try(LowerExtension(name), whole, name + " as written"), Outcome::Loaded);
    CheckDamagedCopies(name, whole);
}

std::vector<std::string> DataFileNames() {
    std::vector<std::string> names;
    for (const DataFile& file : AllDataFiles()) names.push_back(file.FileName);
    names.push_back(kSgmModelName);
    return names;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
    std::string name = std::to_string(info.index) + "_" + std::filesystem::path(info.param).filename().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Assets, DamagedDataFile, testing::ValuesIn(DataFileNames()), TestName);

// ---- the test-model collection ----

// Every MD2, 3DS and PRJ file of the collection; one empty entry when the
// collection is not installed, so that the test says so.
std::vector<std::string> TestModelFiles() {
    std::vector<std::string> files;
    std::error_code error;
    if (std::filesystem::is_directory(kTestModels, error)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kTestModels, error)) {
            const std::string ext = LowerExtension(entry.path().string());
            if (entry.is_regular_file() && (ext == ".md2" || ext == ".3ds" || ext == ".prj"))
                files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) files.push_back("");
    return files;
}

class DamagedTestModel : public testing::TestWithParam<std::string> {};

TEST_P(DamagedTestModel, IsRejectedClearlyOrLoads) {
    const std::string path = GetParam();
    if (path.empty()) GTEST_SKIP() << "the test-model collection (assimp-testmodels) is not installed";
    std::ifstream stream(path, std::ios::binary);
    ASSERT_TRUE(stream) << path;
    const Bytes whole{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    CheckDamagedCopies(std::filesystem::path(path).filename().string(), whole);
}

INSTANTIATE_TEST_SUITE_P(Collection, DamagedTestModel, testing::ValuesIn(TestModelFiles()), TestName);

}  // namespace
