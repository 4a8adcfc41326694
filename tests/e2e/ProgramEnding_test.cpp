// How the program ends when it is not ended through its window: SIGINT,
// SIGTERM and SIGHUP at every stage of a run (before the window exists, in
// the middle of a long landscape build, in the frame loop), and runs started
// with the standard descriptors closed. What happened is read back from the
// exit status, the report and the files left behind.

#include "ChildProcess.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A folder with the program's data files.
class DataFolder {
public:
    DataFolder() {
        const std::string command =
            std::string(VELDT_ASSETS_PATH) + " --output '" + folder_.path().string() + "' > /dev/null";
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << "veldt-assets failed";
    }
    std::string Path(const std::string& name) const { return (folder_.path() / name).string(); }
    const std::filesystem::path& Folder() const { return folder_.path(); }

private:
    TempDirectory folder_;
};

// The program, started in folder with arguments.
class Program : public ChildProcess {
public:
    Program(const DataFolder& folder, const std::vector<std::string>& arguments, ChildStart start = {})
        : ChildProcess(Words(arguments), WithFolder(std::move(start), folder)) {}

private:
    static std::vector<std::string> Words(const std::vector<std::string>& arguments) {
        std::vector<std::string> words = {VELDTRUNNER_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
    }
    static ChildStart WithFolder(ChildStart start, const DataFolder& folder) {
        start.workingFolder = folder.Folder();
        return start;
    }
};

json ReadReport(const std::string& path) {
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << "no report at " << path;
    return file ? json::parse(file) : json();
}

// Hidden temporary files left in folder.
std::vector<std::string> Leftovers(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tmp") found.push_back(entry.path().filename().string());
    return found;
}

// When the signal is sent.
enum class Moment {
    AtOnce,       // as soon as the handlers are installed, long before the window
    InTheBuild,   // in the middle of a long landscape build (depth 11 with land cover)
    InFrameLoop,  // after some frames, in the frame loop
};

}  // namespace

// A signal at any stage ends the run in order: the report says which signal
// ended it, the exit status is 128 + its number, and no screenshot is taken
// during the start-up (there is no picture yet). A signal that stops the
// landscape build stops it at once: the report shows no landscape.
TEST(ProgramEndingTest, ASignalAtEveryStageEndsTheRunWithItsReportAndStatus) {
    const struct {
        const char* name;
        int signal;
        Moment moment;
        std::vector<std::string> options;
        bool screenshot;  // expected to be written
    } cases[] = {
        {"SIGTERM at once", SIGTERM, Moment::AtOnce, {}, false},
        {"SIGHUP at once", SIGHUP, Moment::AtOnce, {}, false},
        {"SIGINT in a depth-11 land-cover build", SIGINT, Moment::InTheBuild, {"--land-cover", "--depth", "11"}, false},
        {"SIGTERM in a depth-11 land-cover build",
         SIGTERM,
         Moment::InTheBuild,
         {"--land-cover", "--depth", "11"},
         false},
        {"SIGHUP in the frame loop", SIGHUP, Moment::InFrameLoop, {}, true},
    };
    DataFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reportPath = folder.Path("report.json");
        const std::string screenshotPath = folder.Path("view.png");
        std::filesystem::remove(reportPath);
        std::filesystem::remove(screenshotPath);
        std::vector<std::string> options = {"--report", reportPath, "--screenshot", screenshotPath};
        options.insert(options.end(), c.options.begin(), c.options.end());
        Program program(folder, options);
        switch (c.moment) {
            case Moment::AtOnce:
                // As soon as the handler is in place, the first thing main does.
                ASSERT_TRUE(program.WaitUntilSignalIsTaken(c.signal)) << "ended before its handler was installed";
                break;
            case Moment::InTheBuild:
                // The window framework starts in well under a second of CPU
                // time; the build takes tens of seconds.
                ASSERT_TRUE(program.WaitForCpuTime(1500ms)) << "ended before the build";
                break;
            case Moment::InFrameLoop:
                // The report below says whether frames were shown.
                ASSERT_TRUE(program.WaitForCpuTime(3000ms)) << "ended before the frame loop";
                break;
        }
        program.Signal(c.signal);
        ASSERT_EQ(program.WaitForExit(), 128 + c.signal);

        const json report = ReadReport(reportPath);
        EXPECT_EQ(report["ended_by"], "signal");
        EXPECT_EQ(report["signal"], c.signal == SIGINT ? "SIGINT" : c.signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        EXPECT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
        EXPECT_EQ(std::filesystem::exists(screenshotPath), c.screenshot);
        if (c.moment == Moment::InTheBuild) {
            // The window exists (its report is whole), the landscape does not.
            ASSERT_TRUE(report.contains("landscape"));
            EXPECT_TRUE(report["landscape"].is_null()) << report["landscape"];
            EXPECT_EQ(report["frames"], 0);
        }
        if (c.moment == Moment::InFrameLoop) {
            EXPECT_GT(report["frames"].get<int>(), 0);
        }
        EXPECT_EQ(Leftovers(folder.Folder()), std::vector<std::string>());
    }
}

// Started with standard input, output and error closed, the program runs and
// ends as usual: nothing it or its libraries print can reach a file or the
// X server's connection in their place. A signal it was started ignoring
// (nohup) stays ignored.
TEST(ProgramEndingTest, ClosedStandardDescriptorsAndIgnoredSignalsChangeNothing) {
    const struct {
        const char* name;
        ChildStart start;
        int signal;  // sent in the frame loop; 0: none
        int status;
    } cases[] = {
        {"closed descriptors, ended by --frames", ChildStart::ClosedStandardDescriptors(), 0, 0},
        {"closed descriptors, SIGTERM", ChildStart::ClosedStandardDescriptors(), SIGTERM, 128 + SIGTERM},
        {"SIGHUP ignored from the start", ChildStart::Ignoring(SIGHUP), SIGHUP, 0},
    };
    DataFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reportPath = folder.Path("report.json");
        std::filesystem::remove(reportPath);
        // Enough frames at a fixed frame time to outlast the signal's delivery.
        std::vector<std::string> options = {"--report", reportPath, "--frame-time",
                                            "16",       "--frames", c.signal ? "300" : "5"};
        Program program(folder, options, c.start);
        if (c.signal) {
            ASSERT_TRUE(program.WaitForCpuTime(2000ms)) << "ended before the frame loop";
            program.Signal(c.signal);
        }
        ASSERT_EQ(program.WaitForExit(), c.status);
        const json report = ReadReport(reportPath);
        EXPECT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
        EXPECT_EQ(report["ended_by"], c.status == 0 ? "window" : "signal");
        EXPECT_GT(report["frames"].get<int>(), 0);
    }
}
