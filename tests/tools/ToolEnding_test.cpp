// The tools ended by SIGINT, SIGTERM or SIGHUP half-way through their work:
// the temporary files of the outputs under way and the folders made for them
// go, an output that existed before keeps what it held, and the exit status
// is 128 + the signal's number. Started with the standard descriptors closed
// they work as usual.

#include "ChildProcess.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Hidden temporary files anywhere under folder.
std::vector<std::string> TemporaryFilesUnder(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".tmp") found.push_back(entry.path().string());
    return found;
}

bool HasTemporaryFile(const fs::path& folder, const std::string& prefix) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".tmp") return true;
    }
    return false;
}

// Waits until ready() holds; false if the tool ended first.
bool WaitFor(ChildProcess& tool, const std::function<bool()>& ready) {
    while (!ready()) {
        if (tool.Ended()) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

// veldt-landscape with land cover writes its textures and its glTF; a signal
// during the build, while the textures are written and while the glTF is
// written leaves nothing of the run behind and the earlier glTF as it was.
TEST(ToolEndingTest, ASignalDuringALandscapeExportLeavesNoTemporaryFilesAndTheTargetIntact) {
    enum class Moment { InTheBuild, WhileTexturesAreWritten, WhileTheGltfIsWritten };
    const struct {
        const char* signalName;
        int signal;
        Moment moment;
    } cases[] = {
        {"SIGINT", SIGINT, Moment::InTheBuild},
        {"SIGTERM", SIGTERM, Moment::WhileTexturesAreWritten},
        {"SIGHUP", SIGHUP, Moment::WhileTheGltfIsWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signalName);
        TempDirectory folder;
        const fs::path gltf = folder / "land.glb";
        const fs::path textures = folder / "textures";
        const fs::path errors = folder / "errors.txt";
        WriteFile(gltf, "the earlier export");
        // Without shadows, which take long and write nothing.
        ChildProcess tool({VELDT_LANDSCAPE, "--land-cover", "--no-shadows", "--depth", "10", "--textures",
                           textures.string(), "--gltf", gltf.string()},
                          ChildStart::StandardErrorIn(errors));
        ASSERT_TRUE(tool.WaitUntilSignalIsTaken(c.signal));
        switch (c.moment) {
            case Moment::InTheBuild: ASSERT_TRUE(tool.WaitForCpuTime(1000ms)) << "ended in the first second"; break;
            case Moment::WhileTexturesAreWritten:
                ASSERT_TRUE(WaitFor(tool, [&] { return HasTemporaryFile(textures, ".RandomLandscape1"); }))
                    << "ended before a texture was written";
                break;
            case Moment::WhileTheGltfIsWritten:
                ASSERT_TRUE(WaitFor(tool, [&] { return HasTemporaryFile(folder.path(), ".land.glb"); }))
                    << "ended before the glTF was written";
                break;
        }
        ASSERT_TRUE(tool.Signal(c.signal));
        ASSERT_EQ(tool.WaitForExit(), 128 + c.signal) << ReadFile(errors);

        EXPECT_EQ(TemporaryFilesUnder(folder.path()), std::vector<std::string>());
        EXPECT_FALSE(fs::exists(textures)) << "the folder made for the textures stays";
        EXPECT_EQ(ReadFile(gltf), "the earlier export");
        EXPECT_NE(ReadFile(errors).find(std::string("stopped by ") + c.signalName), std::string::npos)
            << ReadFile(errors);
    }
}

// Every tool takes the signals from the first moment of main on, and runs as
// usual with its standard descriptors closed.
TEST(ToolEndingTest, EveryToolEndsOnSignalsAndRunsWithClosedDescriptors) {
    TempDirectory data;
    {
        ChildProcess assets({VELDT_ASSETS, "--output", data.path().string()}, ChildStart::ClosedStandardDescriptors());
        ASSERT_EQ(assets.WaitForExit(), 0);
    }
    const struct {
        const char* name;
        std::vector<std::string> words;  // the output goes to OUT
    } tools[] = {
        {"veldt-assets", {VELDT_ASSETS, "--force", "--output", "OUT"}},
        {"veldt-model", {VELDT_MODEL, (data / "waste.md2").string(), "--actor", "--gltf", "OUT/waste.glb"}},
        {"veldt-landscape", {VELDT_LANDSCAPE, "--land-cover", "--gltf", "OUT/land.glb"}},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.name);
        for (const bool closed : {false, true}) {
            SCOPED_TRACE(closed ? "closed descriptors, run to its end" : "SIGTERM at once");
            TempDirectory output;
            std::vector<std::string> words = tool.words;
            for (std::string& word : words)
                if (word.rfind("OUT", 0) == 0) word = output.path().string() + word.substr(3);
            ChildProcess run(words, closed ? ChildStart::ClosedStandardDescriptors() : ChildStart());
            if (closed) {
                EXPECT_EQ(run.WaitForExit(), 0);
                EXPECT_FALSE(fs::is_empty(output.path()));
            } else {
                ASSERT_TRUE(run.WaitUntilSignalIsTaken(SIGTERM));
                ASSERT_TRUE(run.Signal(SIGTERM));
                EXPECT_EQ(run.WaitForExit(), 128 + SIGTERM);
            }
            EXPECT_EQ(TemporaryFilesUnder(output.path()), std::vector<std::string>());
        }
    }
}
