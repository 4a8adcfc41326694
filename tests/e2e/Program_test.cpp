// The program as a person uses it: started in a folder with its data files,
// shown in a window on an X server, walked with the keyboard, ended with Esc;
// what it did is read back from its report and its screenshot.

#include "TempDirectory.h"
#include "landscape/LandscapeSettingTable.h"

#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr int kStartTimeoutMs = 60000;
constexpr int kEndTimeoutMs = 120000;

// A folder holding the program's data files (when the tool that makes them was built).
class DataFolder {
public:
    explicit DataFolder(bool withData) {
        if (!withData || std::string(VELDT_ASSETS_PATH).empty()) return;
        QProcess assets;
        assets.start(QStringLiteral(VELDT_ASSETS_PATH),
                     {QStringLiteral("--output"), QString::fromStdString(folder_.path().string())});
        if (!assets.waitForFinished(kEndTimeoutMs) || assets.exitCode() != 0)
            ADD_FAILURE() << "veldt-assets failed: " << assets.readAllStandardError().toStdString();
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    QString Folder() const { return QString::fromStdString(folder_.path().string()); }

private:
    TempDirectory folder_;
};

void Xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(XDOTOOL_PATH), arguments);
    ASSERT_TRUE(tool.waitForFinished(30000)) << "xdotool hangs";
    ASSERT_EQ(tool.exitCode(), 0) << "xdotool " << arguments.join(' ').toStdString() << ": "
                                  << tool.readAllStandardError().toStdString();
}

// Starts the program in folder with the given options. Its standard error is
// shown with the test's own, or kept for the test to read with captureErrors.
void StartProgram(QProcess& program, const DataFolder& folder, const QStringList& arguments,
                  bool captureErrors = false) {
    program.setWorkingDirectory(folder.Folder());
    // What a person's runs remember (the window's place, recent files) stays with each test's run.
    QProcessEnvironment environment = program.processEnvironment();
    if (environment.isEmpty()) environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folder.Path("config")));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(captureErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(VELDTRUNNER_PATH), arguments);
    ASSERT_TRUE(program.waitForStarted(kStartTimeoutMs)) << "veldtrunner does not start";
}

// The program's visible windows at most depth levels below the root, as
// xdotool lists them; empty when the search failed (windows come and go, and
// a search can meet X errors such as BadWindow) or found none.
QStringList VisibleWindows(const QProcess& program, int depth, QString* error = nullptr) {
    QProcess search;
    search.start(QStringLiteral(XDOTOOL_PATH), {"search", "--onlyvisible", "--maxdepth", QString::number(depth),
                                                "--pid", QString::number(program.processId())});
    if (!search.waitForFinished(10000) || search.exitStatus() != QProcess::NormalExit || search.exitCode() != 0) {
        if (error) *error = QString::fromLocal8Bit(search.readAllStandardError());
        return {};
    }
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The program's visible windows nearest the root: those at the smallest
// depth that has any.
QStringList NearestWindows(const QProcess& program, QString* error) {
    for (int depth = 1; depth <= 3; ++depth) {
        const QStringList found = VisibleWindows(program, depth, error);
        if (!found.isEmpty()) return found;
    }
    return {};
}

// Waits until the program's window is on the screen, and gives its id to
// window when one is given. The 3D view's own window inside it carries the
// program's id as well: the program's window is the one nearest the root
// (under a window manager's frame, one level further down). A window is
// visible only once the windows around it are, so a second search, made
// after the first has seen one of them, finds the program's window first.
void WaitForWindow(const QProcess& program, QString* window = nullptr) {
    QDeadlineTimer deadline(kStartTimeoutMs);
    QString lastError;
    do {
        if (!NearestWindows(program, &lastError).isEmpty()) {
            const QStringList found = NearestWindows(program, &lastError);
            if (!found.isEmpty()) {
                if (window) *window = found.first().trimmed();
                return;
            }
        }
        ASSERT_EQ(program.state(), QProcess::Running) << "veldtrunner ended before its window appeared";
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    FAIL() << "the window of veldtrunner did not appear; last search said: " << lastError.toStdString();
}

// Waits until the X window is no larger than width x height.
void WaitForWindowWithin(const QString& window, int width, int height) {
    QDeadlineTimer deadline(kStartTimeoutMs);
    QString geometry;
    do {
        QProcess tool;
        tool.start(QStringLiteral(XDOTOOL_PATH), {"getwindowgeometry", "--shell", window});
        if (tool.waitForFinished(10000) && tool.exitCode() == 0) {
            geometry = QString::fromLatin1(tool.readAllStandardOutput());
            int w = -1, h = -1;
            for (const QString& line : geometry.split('\n')) {
                if (line.startsWith("WIDTH=")) w = line.mid(6).toInt();
                if (line.startsWith("HEIGHT=")) h = line.mid(7).toInt();
            }
            if (w >= 0 && h >= 0 && w <= width && h <= height) return;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    FAIL() << "the window stays larger than " << width << " x " << height << ": " << geometry.toStdString();
}

bool IsFrameRateCaption(const std::string& caption);

// Waits until the window's caption shows a frame rate: the program is in its frame loop.
void WaitForFrameRateCaption(const QString& window) {
    QDeadlineTimer deadline(kStartTimeoutMs);
    std::string caption;
    do {
        QProcess tool;
        tool.start(QStringLiteral(XDOTOOL_PATH), {"getwindowname", window});
        if (tool.waitForFinished(10000) && tool.exitCode() == 0) {
            caption = QString::fromUtf8(tool.readAllStandardOutput()).trimmed().toStdString();
            if (IsFrameRateCaption(caption)) return;
        }
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    FAIL() << "the caption shows no frame rate: " << caption;
}

void WaitForEnd(QProcess& program, int exitCode = 0) {
    ASSERT_TRUE(program.waitForFinished(kEndTimeoutMs)) << "veldtrunner does not end";
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << "veldtrunner crashed";
    ASSERT_EQ(program.exitCode(), exitCode);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

json ReadReport(const std::string& path) {
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << "no report at " << path;
    return file ? json::parse(file) : json();
}

bool IsFrameRateCaption(const std::string& caption) {
    return QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]{2} FPS$"))
        .match(QString::fromStdString(caption))
        .hasMatch();
}

const QRgb kSkyBlue = qRgb(166, 202, 240);

// How many pixels of the picture differ from the colour (alpha ignored).
int PixelsOtherThan(const QImage& picture, QRgb colour) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) count += (picture.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF);
    return count;
}

// How many pixels of the picture are clearly green: green well above red and blue.
int GreenPixels(const QImage& picture) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            count += qGreen(p) > qRed(p) + 30 && qGreen(p) > qBlue(p) + 30;
        }
    }
    return count;
}

// Pixels of the character's red shirt in the middle of the picture, where the
// third-person camera shows the character (neither sky, sand nor mushrooms are
// this red).
int ShirtPixelsNearTheCentre(const QImage& picture) {
    int count = 0;
    for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y) {
        for (int x = picture.width() / 4; x < picture.width() * 3 / 4; ++x) {
            const QRgb p = picture.pixel(x, y);
            count += qRed(p) > 100 && qRed(p) > 5 * qGreen(p) / 2 && qRed(p) > 5 * qBlue(p) / 2;
        }
    }
    return count;
}

// The mushrooms' orange (diffuse 0.89, 0.47, 0.2, so green about 0.53 of red
// and blue about 0.43 of green, whatever the light): redder than the sand, the
// earth (green near 0.7 of red), the grass and the sky.
bool IsMushroomColour(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return r >= 40 && g * 10 <= r * 6 && b * 100 <= g * 55;
}

// Measures fonts as the program does: through the window framework, on the
// same X server. Made once and kept to the end of the process.
void NeedFontMetrics() {
    static int argc = 1;
    static char name[] = "e2e_Program_test";
    static char* argv[] = {name, nullptr};
    static const QGuiApplication* application = new QGuiApplication(argc, argv);
    (void)application;
}

// The tool strip shows every caption whole, in its places and order: each
// label at least as wide and high as its caption in the label's font, the
// check box at least as wide as its box and caption together; the controls of
// the second row do not overlap; the strip holds them all and the window holds the strip.
void ExpectWholeCaptions(const json& report) {
    NeedFontMetrics();
    const json& panel = report["panel"];
    ASSERT_TRUE(panel.is_object()) << "no panel in the report";
    EXPECT_LE(panel["width"].get<int>(), report["window_size"][0].get<int>());
    const struct {
        const char* name;
        const char* caption;
    } expected[] = {
        {"Label1", "Move with arrow keys, strafe with CTRL, run with SHIFT"},
        {"Label3", "F7 Third Person"},
        {"Label4", "F8 First Person"},
        {"CBMouseLook", "Mouse Look"},
    };
    const json& controls = panel["controls"];
    ASSERT_EQ(controls.size(), std::size(expected));
    for (size_t i = 0; i < controls.size(); ++i) {
        const json& control = controls[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(control["name"], expected[i].name);
        EXPECT_EQ(control["caption"], expected[i].caption);
        QFont font(QString::fromStdString(control["font"]["family"].get<std::string>()));
        font.setPixelSize(control["font"]["pixel_size"].get<int>());
        font.setBold(control["font"]["bold"].get<bool>());
        const QFontMetrics metrics(font);
        const int textWidth = metrics.horizontalAdvance(QString::fromLatin1(expected[i].caption));
        const int width = control["width"];
        if (i + 1 == controls.size()) {
            const int wanted = control["size_hint"][0];
            EXPECT_GE(width, wanted);
            EXPECT_GT(wanted, textWidth) << "the style's room for the check box leaves out its caption";
        } else {
            EXPECT_GE(width, textWidth) << "in " << control["font"]["shown_family"];
        }
        EXPECT_GE(control["height"].get<int>(), metrics.height());
        EXPECT_LE(control["x"].get<int>() + width, panel["width"].get<int>());
        EXPECT_LE(control["y"].get<int>() + control["height"].get<int>(), panel["height"].get<int>());
    }
    // Label3, Label4 and the check box, left to right on the second row.
    for (size_t i = 1; i + 1 < controls.size(); ++i)
        EXPECT_LE(controls[i]["x"].get<int>() + controls[i]["width"].get<int>(), controls[i + 1]["x"].get<int>())
            << controls[i]["name"] << " reaches into " << controls[i + 1]["name"];
}

}  // namespace

// Runs the program with --frame-time and --keys and returns its report.
json RunScripted(const QStringList& options) {
    DataFolder folder(true);
    const std::string reportPath = folder.Path("report.json");
    QProcess program;
    StartProgram(program, folder, options + QStringList{"--report", QString::fromStdString(reportPath)});
    WaitForEnd(program);
    return ReadReport(reportPath);
}

TEST(ProgramTest, ScriptedUpForASecondWalksSixUnitsAndReleasedTheCharacterStands) {
    // 50 frames of 20 ms with Up down, then 50 more without.
    const json report = RunScripted({"--frames", "100", "--frame-time", "20", "--keys", "Up:1-50"});
    ASSERT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
    EXPECT_EQ(report["frames"], 100);
    EXPECT_EQ(report["caption"], "50.00 FPS");
    EXPECT_EQ(report["view"], "third");

    // Walking follows the ground: from (0, y, 0) facing +z, 6 units along z.
    const json& anchor = report["anchor"];
    EXPECT_NEAR(anchor["position"][1].get<double>(), report["ground_height_at_anchor"].get<double>() + 1.0, 1e-5);
    EXPECT_NEAR(anchor["direction"][2].get<double>(), 1.0, 1e-5);
    EXPECT_NEAR(anchor["position"][2].get<double>(), 6.0, 1e-3);
    EXPECT_NEAR(anchor["position"][0].get<double>(), 0.0, 1e-4);

    // Released: the character stands again, in view, its weapon in step.
    const json& actor = report["actor"];
    EXPECT_EQ(actor["animation"], "stand");
    EXPECT_EQ(actor["interval"], 150);
    EXPECT_EQ(actor["visible"], true);
    EXPECT_GE(actor["current_frame"].get<int>(), 0);
    EXPECT_LE(actor["current_frame"].get<int>(), 39);
    EXPECT_EQ(report["weapon"]["current_frame"], actor["current_frame"]);
    EXPECT_EQ(report["weapon"]["interval"], 150);
    EXPECT_EQ(report["ended_by"], "window");
    EXPECT_TRUE(report["signal"].is_null());
}

// Ctrl is read in every frame like every other key, so Ctrl held alone
// leaves nothing behind: the Left held later turns the character where it
// stands instead of moving it sideways.
TEST(ProgramTest, CtrlAloneThenLeftTurnsTheCharacterWithoutMovingIt) {
    const json report = RunScripted({"--frames", "45", "--frame-time", "16", "--keys", "Ctrl:10-12,Left:20-40"});
    ASSERT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
    const json& anchor = report["anchor"];
    EXPECT_NEAR(anchor["position"][0].get<double>(), 0.0, 1e-4);
    EXPECT_NEAR(anchor["position"][2].get<double>(), 0.0, 1e-4);
    // 21 frames of 16 ms at 60 degrees a second: 20.16 degrees to the left.
    const double radians = 20.16 * std::acos(-1.0) / 180;
    EXPECT_NEAR(anchor["direction"][0].get<double>(), std::sin(radians), 1e-4);
    EXPECT_NEAR(anchor["direction"][2].get<double>(), std::cos(radians), 1e-4);
}

// SIGTERM ends the run as Esc does: the frame loop stops, the report and the
// screenshot are written, and the exit status says which signal ended it.
TEST(ProgramTest, SigtermEndsTheRunWithItsReportAndScreenshotAndStatus143) {
    DataFolder folder(true);
    const std::string reportPath = folder.Path("signal.json");
    const std::string screenshotPath = folder.Path("signal.png");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(
        program, folder,
        {"--report", QString::fromStdString(reportPath), "--screenshot", QString::fromStdString(screenshotPath)}));
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(program));
    QThread::msleep(1000);  // well inside the frame loop
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program, 128 + SIGTERM));

    const json report = ReadReport(reportPath);
    EXPECT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
    EXPECT_EQ(report["ended_by"], "signal");
    EXPECT_EQ(report["signal"], "SIGTERM");
    EXPECT_GT(report["frames"].get<int>(), 0);
    EXPECT_FALSE(QImage(QString::fromStdString(screenshotPath)).isNull()) << "no screenshot";
}

// --data and --report name exactly the files given, bytes that are not UTF-8
// included (such names were read as text and 0xFF became U+FFFD's bytes).
TEST(ProgramTest, DataAndReportPathsThatAreNotUtf8AreTheBytesGiven) {
    DataFolder data(true);
    DataFolder elsewhere(false);
    const std::filesystem::path folder = elsewhere.Path(
        "data\xff"
        "2");
    std::filesystem::copy(data.Folder().toStdString(), folder, std::filesystem::copy_options::recursive);
    const std::filesystem::path reportPath = elsewhere.Path("report\xfe.json");
    // QProcess hands its arguments over as text; a shell's printf makes the bytes.
    QProcess program;
    program.setWorkingDirectory(elsewhere.Folder());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(
        QStringLiteral("/bin/sh"),
        {"-c", "exec \"$0\" --frames 2 --data \"$(printf 'data\\3772')\" --report \"$(printf 'report\\376.json')\"",
         QStringLiteral(VELDTRUNNER_PATH)});
    ASSERT_TRUE(program.waitForStarted(kStartTimeoutMs));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));

    ASSERT_TRUE(std::filesystem::exists(reportPath)) << "no report under the name given";
    const json report = ReadReport(reportPath.string());
    EXPECT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path())) {
        const std::filesystem::path name = entry.path().filename();
        if (name != folder.filename() && name != reportPath.filename()) written.push_back(name);
    }
    EXPECT_TRUE(written.empty()) << "also written: " << written.front();
}

TEST(ProgramTest, WhileScriptedUpIsHeldTheCharacterRunsAndShiftDoublesTheSpeed) {
    // Up for all 60 frames of 16 ms, Shift for the last 30: 6 x (30 + 2 x 30) x 0.016 = 8.64 units.
    const json report = RunScripted({"--frames", "60", "--frame-time", "16", "--keys", "Up:1-60,Shift:31-60"});
    ASSERT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
    EXPECT_NEAR(report["anchor"]["position"][2].get<double>(), 8.64, 1e-3);
    const json& actor = report["actor"];
    EXPECT_EQ(actor["animation"], "run");
    EXPECT_EQ(actor["interval"], 100);
    EXPECT_EQ(actor["start_frame"], 40);
    EXPECT_EQ(actor["end_frame"], 45);
    EXPECT_GT(actor["triangle_count"].get<int>(), 200);
    EXPECT_EQ(report["weapon"]["current_frame"], actor["current_frame"]);
    EXPECT_EQ(report["weapon"]["interval"], 100);
}

// Real keys: the X server's key state moves the character whether or not the
// window has the focus, and Esc ends the program. How far it walks depends on
// the machine's speed; the scripted tests above check the distances.
TEST(ProgramTest, HoldingTheRealUpKeyWalksForwardAndEscEndsTheProgram) {
    DataFolder folder(true);
    const std::string reportPath = folder.Path("walk.json");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, folder, {"--report", QString::fromStdString(reportPath)}));
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(program));
    // Let the caption show a frame rate at least once.
    QThread::msleep(1500);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"keydown", "Up"}));
    QThread::msleep(500);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"keyup", "Up"}));
    QThread::msleep(200);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));

    const json report = ReadReport(reportPath);
    ASSERT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
    EXPECT_TRUE(IsFrameRateCaption(report["caption"])) << report["caption"];
    EXPECT_GT(report["frames"].get<int>(), 0);
    const json& anchor = report["anchor"];
    EXPECT_GT(anchor["position"][2].get<double>(), 0.0) << "the anchor did not walk forward";
    EXPECT_NEAR(anchor["position"][0].get<double>(), 0.0, 1e-4);
    EXPECT_NEAR(anchor["direction"][2].get<double>(), 1.0, 1e-5);
    EXPECT_EQ(report["actor"]["animation"], "stand");
    EXPECT_EQ(report["weapon"]["current_frame"], report["actor"]["current_frame"]);
}

TEST(ProgramTest, F8SwitchesToFirstPersonHidingTheCharacterAndATurnsMouseLookOn) {
    DataFolder folder(true);
    const std::string reportPath = folder.Path("views.json");
    const std::string screenshotPath = folder.Path("first.png");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(
        program, folder,
        {"--report", QString::fromStdString(reportPath), "--screenshot", QString::fromStdString(screenshotPath)}));
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(program));
    QThread::msleep(500);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "F8"}));
    // A character key counts only while held: hold it across a few frames,
    // also where a frame takes long (a loaded machine, a sanitizer build).
    ASSERT_NO_FATAL_FAILURE(Xdotool({"keydown", "a"}));
    QThread::msleep(1500);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"keyup", "a"}));
    QThread::msleep(200);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));

    const json report = ReadReport(reportPath);
    EXPECT_EQ(report["view"], "first");
    EXPECT_EQ(report["label4_bold"], true);
    EXPECT_EQ(report["label3_bold"], false);
    ExpectWholeCaptions(report);
    EXPECT_EQ(report["mouse_look"], true);
    // The first-person camera rides 0.5 above the anchor.
    EXPECT_NEAR(report["camera_first"][1].get<double>(), report["anchor"]["position"][1].get<double>() + 0.5, 1e-5);
    EXPECT_EQ(report["actor"]["visible"], false);

    const QImage view(QString::fromStdString(screenshotPath));
    ASSERT_FALSE(view.isNull()) << "no screenshot";
    EXPECT_EQ(ShirtPixelsNearTheCentre(view), 0) << "the character shows in the first-person view";
}

TEST(ProgramTest, AStartupFailureIsReportedAndTheWindowStillShowsTheSky) {
    DataFolder folder(false);  // no data files: the start-up sequence stops at the ground material
    const std::string reportPath = folder.Path("report.json");
    const std::string screenshotPath = folder.Path("view.png");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, folder,
                                         {"--frames", "30", "--screenshot", QString::fromStdString(screenshotPath),
                                          "--report", QString::fromStdString(reportPath), "--data", folder.Folder()},
                                         true));
    // An automated run learns of the failure too: a message and a non-zero
    // status, once the frames asked for are painted.
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program, 1));
    const std::string errors = program.readAllStandardError().toStdString();
    EXPECT_NE(errors.find("veldtrunner: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("nature073-Terre+Herbe.jpg"), std::string::npos) << errors;

    const json report = ReadReport(reportPath);
    ASSERT_TRUE(report["startup_error"].is_string());
    EXPECT_NE(report["startup_error"].get<std::string>().find("nature073-Terre+Herbe.jpg"), std::string::npos)
        << report["startup_error"];
    EXPECT_EQ(report["frames"], 30);
    EXPECT_TRUE(report["landscape"].is_null());
    // Without ground the anchor stands 1 above height 0.
    EXPECT_NEAR(report["anchor"]["position"][1].get<double>(), 1.0, 1e-6);

    const QImage view(QString::fromStdString(screenshotPath));
    ASSERT_FALSE(view.isNull()) << "no screenshot";
    EXPECT_EQ(view.size(), QSize(482, 281));
    EXPECT_EQ(PixelsOtherThan(view, kSkyBlue), 0) << "pixels that are not the sky colour";
}

TEST(ProgramTest, TheViewShowsTheGroundAndTheAnchorStandsOnIt) {
    DataFolder folder(true);
    const std::string reportPath = folder.Path("report.json");
    const std::string screenshotPath = folder.Path("view.png");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, folder,
                                         {"--frames", "30", "--screenshot", QString::fromStdString(screenshotPath),
                                          "--report", QString::fromStdString(reportPath)}));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));

    const json report = ReadReport(reportPath);
    ASSERT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
    EXPECT_EQ(report["frames"], 30);
    ExpectWholeCaptions(report);
    const json& landscape = report["landscape"];
    EXPECT_EQ(landscape["name"], "RandomLandscape1");
    EXPECT_EQ(landscape["map_size"], 128);
    EXPECT_LT(landscape["min_height"].get<double>(), landscape["max_height"].get<double>());
    EXPECT_EQ(report["terrain"]["tile_size"], 32);
    EXPECT_EQ(report["terrain"]["tiles_per_texture"], 4);
    EXPECT_GT(report["terrain"]["tiles_held"].get<int>(), 0);
    EXPECT_GT(report["terrain"]["triangles_drawn"].get<int>(), 0);

    const double ground = report["ground_height_at_anchor"];
    EXPECT_NEAR(report["anchor"]["position"][1].get<double>(), ground + 1.0, 1e-5);
    // The third-person camera keeps at least 1 above the anchor.
    EXPECT_GE(report["camera_third"][1].get<double>(), ground + 2.0 - 1e-5);

    const QImage view(QString::fromStdString(screenshotPath));
    ASSERT_FALSE(view.isNull()) << "no screenshot";
    EXPECT_EQ(view.size(), QSize(482, 281));
    EXPECT_GT(PixelsOtherThan(view, kSkyBlue), view.width() * view.height() / 2) << "the view shows mostly sky";
    // The character stands in front of the third-person camera.
    EXPECT_EQ(report["actor"]["visible"], true);
    EXPECT_GT(ShirtPixelsNearTheCentre(view), 300) << "no character in the middle of the view";
}

TEST(ProgramTest, EveryRunBuildsTheSameLandscape) {
    json reports[2];
    for (json& report : reports) {
        DataFolder folder(true);
        const std::string reportPath = folder.Path("report.json");
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(
            StartProgram(program, folder, {"--frames", "2", "--report", QString::fromStdString(reportPath)}));
        ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));
        report = ReadReport(reportPath);
    }
    EXPECT_EQ(reports[0]["landscape"], reports[1]["landscape"]);
    EXPECT_EQ(reports[0]["ground_height_at_anchor"], reports[1]["ground_height_at_anchor"]);
    // ... and scatters the same mushrooms over it.
    EXPECT_EQ(reports[0]["mushrooms"].size(), 15u);
    EXPECT_EQ(reports[0]["mushrooms"], reports[1]["mushrooms"]);
}

TEST(ProgramTest, TwoRunsWithAFixedFrameTimeShowTheSamePictureAndWriteTheSameReport) {
    // Walking, running, turning and the view switch, replayed frame for frame.
    std::string pictures[2], reports[2];
    for (int run = 0; run < 2; ++run) {
        DataFolder folder(true);
        const std::string reportPath = folder.Path("report.json"), screenshotPath = folder.Path("view.png");
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(StartProgram(
            program, folder,
            {"--frames", "120", "--frame-time", "16", "--keys", "Up:10-60,Shift:30-60,Left:40-50,F8:70", "--screenshot",
             QString::fromStdString(screenshotPath), "--report", QString::fromStdString(reportPath)}));
        ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));
        pictures[run] = ReadFile(screenshotPath);
        reports[run] = ReadFile(reportPath);
    }
    ASSERT_FALSE(pictures[0].empty()) << "no screenshot";
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the two runs' screenshots differ";
    EXPECT_EQ(reports[0], reports[1]);

    const json report = json::parse(reports[0]);
    EXPECT_EQ(report["frames"], 120);
    EXPECT_EQ(report["view"], "first");
    // 120 frames of 16 ms: the frame clock's second ended after 63 frames, 1.008 s.
    EXPECT_EQ(report["caption"], "62.50 FPS");
    // Up for 51 frames, 31 of them with Shift: 6 x (20 + 2 x 31) x 0.016 = 7.872 units
    // walked, and turned left for 11 frames of the walk.
    const json& anchor = report["anchor"];
    const double x = anchor["position"][0].get<double>(), z = anchor["position"][2].get<double>();
    EXPECT_GT(std::hypot(x, z), 7.0);
    EXPECT_LT(std::hypot(x, z), 7.872 + 1e-3);
    const double turned =
        std::atan2(anchor["direction"][0].get<double>(), anchor["direction"][2].get<double>()) * 180 / M_PI;
    EXPECT_NEAR(std::abs(turned), 60.0 * 0.032 * 11, 1e-3) << "60 degrees a second, twice that with Shift";
}

TEST(ProgramTest, TheViewShowsTheMushroomsWhereTheReportPlacesThem) {
    DataFolder folder(true);
    const std::string reportPath = folder.Path("report.json");
    const std::string screenshotPath = folder.Path("view.png");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, folder,
                                         {"--frames", "30", "--screenshot", QString::fromStdString(screenshotPath),
                                          "--report", QString::fromStdString(reportPath)}));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));
    const json report = ReadReport(reportPath);
    ASSERT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
    const json& mushrooms = report["mushrooms"];
    ASSERT_EQ(mushrooms.size(), 15u);
    const QImage view(QString::fromStdString(screenshotPath));
    ASSERT_FALSE(view.isNull()) << "no screenshot";

    // Each copy in view covers a disc around its reported place: its farthest
    // point lies 1.3 x its size factor from its centre, and at distance d one
    // world unit spans about 756 / d pixels of this view.
    struct Disc {
        double x, y, radius;
        int pixels = 0;
    };
    std::vector<Disc> discs;
    const json& camera = report["camera_third"];
    json shown = mushrooms;
    shown.push_back(report["mushroom_model"]);  // the model itself is drawn once too
    for (const json& copy : shown) {
        if (copy["screen"].is_null()) continue;
        const double d = std::hypot(copy["position"][0].get<double>() - camera[0].get<double>(),
                                    copy["position"][1].get<double>() - camera[1].get<double>(),
                                    copy["position"][2].get<double>() - camera[2].get<double>());
        const double size = copy["scale"][0].get<double>() / 0.02;
        discs.push_back({copy["screen"][0], copy["screen"][1], 756 * 1.3 * size / d + 4});
    }
    ASSERT_FALSE(discs.empty()) << "no mushroom in view";

    int stray = 0;
    std::string firstStray;
    for (int y = 0; y < view.height(); ++y) {
        for (int x = 0; x < view.width(); ++x) {
            if (!IsMushroomColour(view.pixel(x, y))) continue;
            bool inside = false;
            for (Disc& disc : discs) {
                if (std::hypot(x + 0.5 - disc.x, y + 0.5 - disc.y) <= disc.radius) {
                    ++disc.pixels;
                    inside = true;
                }
            }
            if (!inside && firstStray.empty()) firstStray = std::to_string(x) + ", " + std::to_string(y);
            stray += !inside;
        }
    }
    // The character's brown leather shades into the mushrooms' hue on a few
    // pixels; more than a handful means a mushroom drawn where none was placed.
    EXPECT_LE(stray, 10) << "mushroom-coloured pixels away from every mushroom, the first at (" << firstStray << ")";
    int seen = 0;
    for (const Disc& disc : discs) seen += disc.pixels >= 20;
    EXPECT_GE(seen, 1) << "no mushroom shows where the report places one";
}

TEST(ProgramTest, LandCoverShowsGreenGroundWhereTheDefaultRunShowsSand) {
    int green[2] = {0, 0};
    for (const bool landCover : {false, true}) {
        SCOPED_TRACE(landCover ? "--land-cover" : "default");
        DataFolder folder(true);
        const std::string reportPath = folder.Path("report.json");
        const std::string screenshotPath = folder.Path("view.png");
        QStringList arguments = {"--frames",     "30",
                                 "--screenshot", QString::fromStdString(screenshotPath),
                                 "--report",     QString::fromStdString(reportPath)};
        if (landCover) arguments << "--land-cover";
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(StartProgram(program, folder, arguments));
        ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));

        const json report = ReadReport(reportPath);
        ASSERT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
        EXPECT_EQ(report["landscape"]["land_cover"], landCover);
        // The shared ground material, and with land cover one material per tile besides.
        EXPECT_EQ(report["terrain"]["materials"], landCover ? 1 + 16 : 1);
        EXPECT_GT(report["terrain"]["triangles_drawn"].get<int>(), 0);

        const QImage view(QString::fromStdString(screenshotPath));
        ASSERT_FALSE(view.isNull()) << "no screenshot";
        EXPECT_GT(PixelsOtherThan(view, kSkyBlue), view.width() * view.height() / 2) << "the view shows mostly sky";
        green[landCover] = GreenPixels(view);
    }
    const int pixels = 482 * 281;
    EXPECT_GT(green[1], pixels / 5) << "land cover: the ground is not green";
    EXPECT_LT(green[0], pixels / 20) << "default: the sand is green";
}

// veldt-landscape's JSON summary of the landscape it builds from these options.
json LandscapeToolSummary(const DataFolder& folder, QStringList options) {
    const std::string summaryPath = folder.Path("tool-summary.json");
    options << "--json" << QString::fromStdString(summaryPath);
    QProcess tool;
    tool.start(QStringLiteral(VELDT_LANDSCAPE_PATH), options);
    EXPECT_TRUE(tool.waitForFinished(kEndTimeoutMs)) << "veldt-landscape does not end";
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return ReadReport(summaryPath);
}

TEST(ProgramTest, TheSeedOptionWalksTheLandscapeOfTheLandscapeTool) {
    DataFolder folder(true);
    const std::string reportPath = folder.Path("report.json");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(
        program, folder, {"--seed", "42", "--frames", "2", "--report", QString::fromStdString(reportPath)}));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));
    const json report = ReadReport(reportPath);
    ASSERT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
    const json& landscape = report["landscape"];

    const json tool = LandscapeToolSummary(folder, {"--seed", "42"});
    ASSERT_TRUE(tool.is_object());
    EXPECT_EQ(landscape["seed"], 42);
    EXPECT_EQ(tool["Seed"], 42);
    EXPECT_EQ(landscape["map_size"], tool["MapSize"]);
    // The report gives the generator's bounds of the relief; the tool gives the
    // lowest and highest height it wrote, which lie within those bounds.
    const float minHeight = static_cast<float>(landscape["min_height"].get<double>());
    const float maxHeight = static_cast<float>(landscape["max_height"].get<double>());
    const float toolMin = static_cast<float>(tool["MinHeight"].get<double>());
    const float toolMax = static_cast<float>(tool["MaxHeight"].get<double>());
    EXPECT_LE(minHeight, toolMin);
    EXPECT_GE(maxHeight, toolMax);
    EXPECT_LT(toolMin, toolMax);
    // ... and it is not the landscape of the default seed.
    const json defaultTool = LandscapeToolSummary(folder, {});
    EXPECT_NE(toolMin, static_cast<float>(defaultTool["MinHeight"].get<double>()));
}

TEST(ProgramTest, HelpVersionAndBadOptionsNeedNoDisplay) {
    const struct {
        QStringList arguments;
        int exitCode;
        const char* stdoutPart;
        const char* stderrPart;
    } cases[] = {
        {{"--help"}, 0, "--seed", ""},
        {{"--version"}, 0, "veldtrunner 1.0", ""},
        {{"--depth", "13"}, 2, "", "--texture-scale 4 is too large for --depth 13"},
        {{"--frames", "many"}, 2, "", "many"},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    for (const auto& c : cases) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VELDTRUNNER_PATH), c.arguments);
        ASSERT_TRUE(program.waitForFinished(kEndTimeoutMs)) << c.arguments.join(' ').toStdString();
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(program.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString() << ": " << err.toStdString();
        EXPECT_TRUE(out.contains(QString::fromLatin1(c.stdoutPart))) << out.toStdString();
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.stderrPart))) << err.toStdString();
    }
}

TEST(ProgramTest, StartedFromAnotherFolderTheProgramFindsItsData) {
    DataFolder elsewhere(false);  // an empty working folder: the build's data folder has the files
    const std::string reportPath = elsewhere.Path("report.json");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(
        StartProgram(program, elsewhere, {"--frames", "2", "--report", QString::fromStdString(reportPath)}));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));
    const json report = ReadReport(reportPath);
    EXPECT_TRUE(report["startup_error"].is_null()) << report["startup_error"];
    EXPECT_FALSE(report["landscape"].is_null());
}

TEST(ProgramTest, AMissingDataFileIsNamedWithTheFoldersTriedAndHowToMakeIt) {
    DataFolder data(true);
    ASSERT_TRUE(std::filesystem::remove(data.Path("nature073-Terre+Herbe.jpg")));
    DataFolder elsewhere(false);
    const std::string reportPath = elsewhere.Path("report.json");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(
        StartProgram(program, elsewhere,
                     {"--frames", "2", "--report", QString::fromStdString(reportPath), "--data", data.Folder()}, true));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program, 1));
    const std::string errors = program.readAllStandardError().toStdString();
    const json report = ReadReport(reportPath);
    ASSERT_TRUE(report["startup_error"].is_string());
    const std::string message = report["startup_error"];
    for (const std::string& part :
         {std::string("\"nature073-Terre+Herbe.jpg\""), ("\"" + data.Folder() + "\"").toStdString(),
          std::string("veldt-assets --output")}) {
        EXPECT_NE(message.find(part), std::string::npos) << part << " is not in: " << message;
        EXPECT_NE(errors.find(part), std::string::npos) << part << " is not on standard error: " << errors;
    }
}

// Where the window cannot open at all, the program says why and ends with
// status 1 instead of aborting inside the window framework; the report holds
// the reason.
TEST(ProgramTest, AnUnreachableDisplayEndsTheProgramWithAClearMessage) {
    const struct {
        const char* variable;
        const char* value;
        const char* message;
    } cases[] = {
        {"DISPLAY", ":987", "cannot connect to the X display \":987\""},
        {"QT_QPA_PLATFORM", "bogus", "the display platform \"bogus\" is not available"},
        {"QT_QPA_PLATFORM", "bogus;other", "the display platform \"bogus;other\" is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        DataFolder folder(false);
        const std::string reportPath = folder.Path("report.json");
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(c.variable), QString::fromLatin1(c.value));
        program.setProcessEnvironment(environment);
        ASSERT_NO_FATAL_FAILURE(
            StartProgram(program, folder, {"--frames", "2", "--report", QString::fromStdString(reportPath)}, true));
        ASSERT_NO_FATAL_FAILURE(WaitForEnd(program, 1));
        const std::string errors = program.readAllStandardError().toStdString();
        EXPECT_NE(errors.find(std::string("veldtrunner: ") + c.message), std::string::npos) << errors;
        const json report = ReadReport(reportPath);
        ASSERT_TRUE(report["startup_error"].is_string()) << report;
        EXPECT_NE(report["startup_error"].get<std::string>().find(c.message), std::string::npos) << report;
        EXPECT_EQ(report["frames"], 0);
    }
}

// The display check must not leave the X server without clients just before
// the window framework connects: a server that resets when its last client
// leaves (Xvfb, without -noreset) then refused the framework now and then, and
// the framework aborted the program. Here the program is the server's only
// client; a data folder that does not exist ends each run (status 2) right
// after the framework has connected.
TEST(ProgramTest, EveryStartConnectsToAServerThatResetsWhenItsLastClientLeaves) {
    QProcess server;
    server.start(QStringLiteral(XVFB_PATH), {"-displayfd", "1", "-screen", "0", "640x480x24"});
    ASSERT_TRUE(server.waitForStarted(kStartTimeoutMs));
    ASSERT_TRUE(server.waitForReadyRead(kStartTimeoutMs)) << "Xvfb gave no display number";
    const QString display = QStringLiteral(":") + QString::fromLatin1(server.readLine()).trimmed();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    DataFolder folder(false);
    const QString missing = folder.Folder() + QStringLiteral("/missing");
    constexpr int kStarts = 200;
    int connected = 0;
    std::string lastErrors;
    for (int start = 0; start < kStarts; ++start) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VELDTRUNNER_PATH), {"--data", missing});
        ASSERT_TRUE(program.waitForFinished(kEndTimeoutMs));
        if (program.exitStatus() == QProcess::NormalExit && program.exitCode() == 2) ++connected;
        else lastErrors = program.readAllStandardError().toStdString();
    }
    server.kill();
    server.waitForFinished();
    EXPECT_EQ(connected, kStarts) << lastErrors;
}

// Outputs the run could not write are refused before it starts, and the
// files already there keep what they held.
TEST(ProgramTest, OutputsThatCannotBeWrittenAreRefusedBeforeTheRun) {
    const struct {
        const char* screenshot;  // in the data folder; the report is report.json
        const char* message;
    } cases[] = {
        {"report.json", "the same file is given for two outputs"},
        {"./report.json", "the same file is given for two outputs"},
        {"missing/view.png", "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenshot);
        DataFolder folder(false);
        const std::string reportPath = folder.Path("report.json");
        std::ofstream(reportPath) << "the old report";
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(StartProgram(program, folder,
                                             {"--frames", "2", "--report", QString::fromStdString(reportPath),
                                              "--screenshot", QString::fromStdString(folder.Path(c.screenshot))},
                                             true));
        ASSERT_NO_FATAL_FAILURE(WaitForEnd(program, 2));
        const std::string errors = program.readAllStandardError().toStdString();
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_EQ(ReadFile(reportPath), "the old report");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Folder().toStdString()),
                                std::filesystem::directory_iterator()),
                  1)
            << "the run left files behind";
    }
}

// A window made far larger than the screen neither freezes the program nor
// takes it down in the OpenGL driver: it still ends on Esc, and its 3D view
// stays within the screen. The 3D view's own window, resized from outside,
// goes back to the size the program's window gives it.
TEST(ProgramTest, AHugeWindowLeavesTheProgramResponsive) {
    for (const char* side : {"20000", "32767"}) {
        SCOPED_TRACE(side);
        DataFolder folder(true);
        const std::string reportPath = folder.Path("report.json");
        const std::string screenshotPath = folder.Path("view.png");
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(StartProgram(
            program, folder,
            {"--report", QString::fromStdString(reportPath), "--screenshot", QString::fromStdString(screenshotPath)}));
        QString window;
        ASSERT_NO_FATAL_FAILURE(WaitForWindow(program, &window));
        ASSERT_NO_FATAL_FAILURE(WaitForFrameRateCaption(window));
        ASSERT_NO_FATAL_FAILURE(Xdotool({"windowsize", window, side, side}));
        // The program gives the window back its largest size: the screen's.
        ASSERT_NO_FATAL_FAILURE(WaitForWindowWithin(window, 1280, 1024));

        QStringList views = VisibleWindows(program, 10);
        views.removeAll(window);
        ASSERT_EQ(views.size(), 1) << "the 3D view's window is not the only other one";
        ASSERT_NO_FATAL_FAILURE(Xdotool({"windowsize", views.first(), side, side}));
        ASSERT_NO_FATAL_FAILURE(WaitForWindowWithin(views.first(), 1280, 1024));

        ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
        ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));

        const json report = ReadReport(reportPath);
        EXPECT_GT(report["frames"].get<int>(), 0);
        const QImage view(QString::fromStdString(screenshotPath));
        ASSERT_FALSE(view.isNull()) << "no screenshot";
        // The X server of the tests has a 1280 x 1024 screen.
        EXPECT_LE(view.width(), 1280);
        EXPECT_LE(view.height(), 1024);
    }
}

namespace {

// Waits until a visible window of the program has this title, e.g. a dialog.
void WaitForWindowNamed(const QString& title) {
    QProcess search;
    search.start(QStringLiteral(XDOTOOL_PATH),
                 {"search", "--sync", "--onlyvisible", "--name", "^" + QRegularExpression::escape(title) + "$"});
    ASSERT_TRUE(search.waitForFinished(kStartTimeoutMs)) << "no window \"" << title.toStdString() << "\" appeared";
    search.kill();
}

// Keeps a picture of the screen around the window (with its menus and
// dialogs) in the build folder's artefacts, for a person to look at.
void KeepScreenArtefact(const QString& window, const std::string& name) {
    QProcess tool;
    tool.start(QStringLiteral(XDOTOOL_PATH), {"getwindowgeometry", "--shell", window});
    ASSERT_TRUE(tool.waitForFinished(10000));
    int x = 0, y = 0;
    for (const QString& line : QString::fromLatin1(tool.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("X=")) x = line.mid(2).toInt();
        if (line.startsWith("Y=")) y = line.mid(2).toInt();
    }
    std::filesystem::create_directories(E2E_ARTEFACTS_DIR);
    const std::string path = (std::filesystem::path(E2E_ARTEFACTS_DIR) / (name + ".png")).string();
    QProcess import;
    import.start(
        QStringLiteral("import"),
        {"-window", "root", "-crop", QStringLiteral("800x600+%1+%2").arg(std::max(0, x - 40)).arg(std::max(0, y - 60)),
         QString::fromStdString(path)});
    ASSERT_TRUE(import.waitForFinished(30000) && import.exitCode() == 0) << import.readAllStandardError().toStdString();
}

}  // namespace

// F12 saves the 3D view as a PNG named by date and time in the user's
// pictures folder; Esc closing a menu leaves the program running.
TEST(ProgramTest, F12SavesTheViewInThePicturesFolderAndEscClosingAMenuDoesNotQuit) {
    DataFolder folder(true);
    const std::string reportPath = folder.Path("report.json");
    const std::filesystem::path pictures = std::filesystem::path(folder.Path("home")) / "Pictures";
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(folder.Path("home")));
    program.setProcessEnvironment(environment);
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, folder, {"--report", QString::fromStdString(reportPath)}));
    QString window;
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(program, &window));
    ASSERT_NO_FATAL_FAILURE(WaitForFrameRateCaption(window));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "F12"}));
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!std::filesystem::exists(pictures) || std::filesystem::is_empty(pictures)) {
        ASSERT_FALSE(deadline.hasExpired()) << "no screenshot in " << pictures;
        QThread::msleep(100);
    }
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "alt+f"}));
    QThread::msleep(1000);
    ASSERT_NO_FATAL_FAILURE(KeepScreenArtefact(window, "window_with_file_menu"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    QThread::msleep(1500);
    ASSERT_EQ(program.state(), QProcess::Running) << "Esc closing the menu also ended the program";
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));

    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::directory_iterator(pictures)) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^veldtrunner-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.png$"))
                    .match(QString::fromStdString(saved[0].filename().string()))
                    .hasMatch())
        << saved[0];
    const QImage picture(QString::fromStdString(saved[0].string()));
    EXPECT_EQ(picture.size(), QSize(482, 281)) << "the 3D view keeps its designed size";
    EXPECT_GT(PixelsOtherThan(picture, kSkyBlue), picture.width() * picture.height() / 2) << "the ground is drawn";

    const json report = ReadReport(reportPath);
    EXPECT_EQ(report["window_size"], json::array({482, 322}));
    ASSERT_EQ(report["menu"].size(), 4u);
    EXPECT_EQ(report["menu"][0]["menu"], "File");
}

// A model and a picture given as a drop gives them (File > Open): the model
// becomes the character, the picture its skin; a file that cannot be read is
// named in an error box and the character stays.
TEST(ProgramTest, AModelAndAPictureOpenedWhileRunningBecomeTheCharacterAndItsSkin) {
    DataFolder folder(true);
    DataFolder own(true);
    const std::string reportPath = folder.Path("report.json");
    const std::string character = own.Path("WeaponWaste.md2"), skin = own.Path("waste.jpg");
    const std::string broken = own.Path("broken.md2");
    std::ofstream(broken, std::ios::binary) << "IDP2 and nothing more";
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, folder, {"--report", QString::fromStdString(reportPath)}));
    QString window;
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(program, &window));
    ASSERT_NO_FATAL_FAILURE(WaitForFrameRateCaption(window));
    const struct {
        const char* keys;
        const char* dialog;
        std::string file;
    } opens[] = {
        {"ctrl+o", "Open character", character},
        {"ctrl+i", "Open skin", skin},
        {"ctrl+o", "Open character", broken},
    };
    for (const auto& open : opens) {
        // Without a window manager nobody gives the focus back to the window when a dialog closes.
        ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", window}));
        ASSERT_NO_FATAL_FAILURE(Xdotool({"key", open.keys}));
        ASSERT_NO_FATAL_FAILURE(WaitForWindowNamed(QString::fromLatin1(open.dialog)));
        QThread::msleep(500);
        ASSERT_NO_FATAL_FAILURE(Xdotool({"type", "--delay", "20", QString::fromStdString(open.file)}));
        ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
        QThread::msleep(1500);
    }
    ASSERT_NO_FATAL_FAILURE(WaitForWindowNamed(QStringLiteral("Veldtrunner")));
    ASSERT_NO_FATAL_FAILURE(KeepScreenArtefact(window, "window_with_error_box"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
    QThread::msleep(1000);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", window}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));

    const json report = ReadReport(reportPath);
    EXPECT_EQ(report["character_file"], character);
    EXPECT_EQ(report["skin_file"], skin);
    EXPECT_TRUE(report["weapon_file"].is_null());
    EXPECT_EQ(report["actor"]["visible"], true);
    // Fitted as --character fits it, not at the program's own character's scale.
    EXPECT_NE(report["character_scale"][0].get<double>(), 0.04f);
}

namespace {

// Presses Tab until the New landscape dialog's field of the setting has the
// focus, starting from its first field: every setting has one field in the
// table's order, a direction or colour three, the seed a die beside its own.
void TabToSetting(const std::string& from, const std::string& option) {
    int tabs = 0;
    bool counting = false;
    for (const LandscapeSetting& setting : LandscapeSettingTable()) {
        if (setting.Option == option) break;
        if (setting.Option == from) counting = true;
        if (!counting) continue;
        tabs += std::holds_alternative<TVector>(setting.Default) ? 3 : 1;
        if (setting.Option == "seed") ++tabs;
    }
    for (int i = 0; i < tabs; ++i) ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Tab"}));
}

// Opens Landscape > New..., keeps a picture of it when artefact is named,
// sets the depth and the seed (and land cover on when asked) and builds.
void BuildThroughTheDialog(const QString& window, int depth, int seed, bool landCover, const std::string& artefact) {
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", window}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "ctrl+n"}));
    ASSERT_NO_FATAL_FAILURE(WaitForWindowNamed(QStringLiteral("New landscape")));
    QThread::msleep(800);
    if (!artefact.empty()) {
        // The dialog is wider than the window: the picture is taken around the dialog.
        QProcess search;
        search.start(QStringLiteral(XDOTOOL_PATH), {"search", "--onlyvisible", "--name", "^New landscape$"});
        ASSERT_TRUE(search.waitForFinished(10000));
        const QStringList dialogs = QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(dialogs.isEmpty());
        ASSERT_NO_FATAL_FAILURE(KeepScreenArtefact(dialogs.first(), artefact));
    }
    const std::string first = LandscapeSettingTable().front().Option;
    std::string at = first;
    if (landCover) {
        ASSERT_NO_FATAL_FAILURE(TabToSetting(at, "land-cover"));
        ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "space"}));
        at = "land-cover";
    }
    ASSERT_NO_FATAL_FAILURE(TabToSetting(at, "depth"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "ctrl+a"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"type", QString::number(depth)}));
    ASSERT_NO_FATAL_FAILURE(TabToSetting("depth", "seed"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "ctrl+a"}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"type", QString::number(seed)}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Return"}));
    QThread::msleep(500);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", window}));
}

// The anchor stands 1 above the ground under it.
void ExpectTheCharacterOnTheGround(const json& report) {
    EXPECT_NEAR(report["anchor"]["position"][1].get<double>(), report["ground_height_at_anchor"].get<double>() + 1.0,
                1e-3)
        << report["anchor"];
}

}  // namespace

// Ctrl+R builds a landscape of a new seed beside the frames, which go on
// meanwhile; once built it is shown and the character stands on its ground.
// With a fixed frame time the start-up waits for its landscape, so that the
// frames drawn during a build are all the new one's.
TEST(ProgramTest, CtrlRBuildsANewLandscapeWhileTheFramesGoOn) {
    DataFolder folder(true);
    const std::string reportPath = folder.Path("report.json");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(
        StartProgram(program, folder, {"--frame-time", "16", "--report", QString::fromStdString(reportPath)}));
    QString window;
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(program, &window));
    ASSERT_NO_FATAL_FAILURE(WaitForFrameRateCaption(window));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", window}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "ctrl+r"}));
    // The program's own depth builds in well under a second of CPU time.
    QThread::msleep(8000);
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));

    const json report = ReadReport(reportPath);
    EXPECT_EQ(report["landscape"]["builds"], 2);
    EXPECT_NE(report["landscape"]["seed"], 0);
    EXPECT_EQ(report["landscape"]["map_size"], 128);
    EXPECT_GT(report["frames_while_building"].get<int>(), 0);
    ExpectTheCharacterOnTheGround(report);
}

// Landscape > New... builds the dialog's values: a changed depth and seed.
// Cancel on the progress bar stops a long build and leaves that landscape.
TEST(ProgramTest, NewLandscapeBuildsTheDialogsValuesAndCancelLeavesTheLandscape) {
    DataFolder folder(true);
    const std::string reportPath = folder.Path("report.json");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, folder, {"--report", QString::fromStdString(reportPath)}));
    QString window;
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(program, &window));
    ASSERT_NO_FATAL_FAILURE(WaitForFrameRateCaption(window));
    QThread::msleep(3000);  // the start-up's landscape
    ASSERT_NO_FATAL_FAILURE(BuildThroughTheDialog(window, 8, 777, false, "landscape_dialog"));
    QThread::msleep(10000);

    // Depth 11 with land cover takes minutes: the progress bar shows it, and Cancel stops it.
    ASSERT_NO_FATAL_FAILURE(BuildThroughTheDialog(window, 11, 5, true, ""));
    QThread::msleep(2500);
    ASSERT_NO_FATAL_FAILURE(KeepScreenArtefact(window, "window_with_build_progress"));
    QProcess geometry;
    geometry.start(QStringLiteral(XDOTOOL_PATH), {"getwindowgeometry", "--shell", window});
    ASSERT_TRUE(geometry.waitForFinished(10000));
    int width = 0, height = 0;
    for (const QString& line : QString::fromLatin1(geometry.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("WIDTH=")) width = line.mid(6).toInt();
        if (line.startsWith("HEIGHT=")) height = line.mid(7).toInt();
    }
    // Cancel sits at the right end of the status bar.
    ASSERT_NO_FATAL_FAILURE(Xdotool(
        {"mousemove", "--window", window, QString::number(width - 50), QString::number(height - 11), "click", "1"}));
    QThread::msleep(1500);
    ASSERT_NO_FATAL_FAILURE(KeepScreenArtefact(window, "window_after_cancel"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"windowfocus", "--sync", window}));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));

    const json report = ReadReport(reportPath);
    EXPECT_EQ(report["landscape"]["builds"], 2);
    EXPECT_EQ(report["landscape"]["seed"], 777);
    EXPECT_EQ(report["landscape"]["map_size"], 256);
    EXPECT_EQ(report["landscape"]["land_cover"], false);
    EXPECT_GT(report["frames_while_building"].get<int>(), 0);
    ExpectTheCharacterOnTheGround(report);
}

// A long start-up build (depth 11 with land cover) no longer keeps the window
// away: the first frame comes while the landscape builds, with the progress bar.
TEST(ProgramTest, ALongStartupBuildShowsTheWindowAndItsProgressAtOnce) {
    DataFolder folder(true);
    const std::string reportPath = folder.Path("report.json");
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(
        program, folder, {"--depth", "11", "--land-cover", "--report", QString::fromStdString(reportPath)}));
    QString window;
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(program, &window));
    ASSERT_NO_FATAL_FAILURE(WaitForFrameRateCaption(window));
    QThread::msleep(2000);
    ASSERT_NO_FATAL_FAILURE(KeepScreenArtefact(window, "startup_build_progress"));
    ASSERT_NO_FATAL_FAILURE(Xdotool({"key", "Escape"}));
    ASSERT_NO_FATAL_FAILURE(WaitForEnd(program));

    const json report = ReadReport(reportPath);
    ASSERT_TRUE(report["startup"]["first_frame_ms"].is_number()) << report["startup"];
    EXPECT_TRUE(report["startup"]["landscape_ready_ms"].is_null()) << "the landscape was ready before Esc";
    EXPECT_TRUE(report["landscape"].is_null());
    EXPECT_GT(report["frames_while_building"].get<int>(), 0);
    EXPECT_TRUE(report["frame_interval_p95_ms_while_building"].is_number());
}
