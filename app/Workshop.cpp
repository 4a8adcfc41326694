/*
 * Joins the window's menus, status bar and dropped files to the game core, and reports back what
 * came of each request. A menu action or event ends in a call on the core, and failures of file
 * and export work are caught here and shown as messages. Landscape builds run beside the frames:
 * BuildLandscape starts one, a timer polls its progress, and LandscapeBuildEnded takes over the
 * result. Until then landscape_ holds the settings of the landscape last taken over, from which
 * new builds start and to which the menu returns after a cancel or failure. Painted frames feed
 * the timing figures for the report.
 */
#include "app/Workshop.h"

#include "animation/GLActor.h"
#include "app/ErrorBox.h"
#include "app/GLViewer.h"
#include "app/LandscapeDialog.h"
#include "app/VeldtrunnerWindow.h"
#include "base/Exceptions.h"
#include "base/FileReading.h"
#include "base/FileWriting.h"
#include "landscape/GLRandomHDS.h"
#include "models/GLVectorFileObjects.h"
#include "scene/DataFile.h"
#include "tools/gltf_export/LandscapeGltf.h"
#include "tools/gltf_export/ModelGltf.h"
#include "tools/landscape_tool/HeightExport.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// With eight entries kept, opening a ninth different file drops the oldest.
constexpr int kMaxRecentFiles = 8;
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kRecentKey = QStringLiteral("files/recent");

// These words appear in messages and also open each stored recent-files entry. If one is changed,
// entries stored under the old word no longer match a role and are left out of the menu.
QString RoleName(TFileRole role) {
    switch (role) {
        case TFileRole::Character: return QStringLiteral("character");
        case TFileRole::Scenery: return QStringLiteral("scenery");
        case TFileRole::Skin: return QStringLiteral("skin");
    }
    return {};
}

// Inverts RoleName by trying each role in turn, so the two cannot disagree. A new role must be
// added to this list as well, or its stored entries are not recognised.
std::optional<TFileRole> RoleFromName(const QString& name) {
    for (TFileRole role : {TFileRole::Character, TFileRole::Scenery, TFileRole::Skin})
        if (RoleName(role) == name) return role;
    return std::nullopt;
}

// Where a person's runs keep what they remember: ~/.config/veldtrunner/veldtrunner.conf on Linux.
QSettings RememberedSettings() { return QSettings(QStringLiteral("veldtrunner"), QStringLiteral("veldtrunner")); }

// A file name from the window framework, as the bytes the file system takes.
std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
// The way back from LocalPath: file system bytes to text for messages, menus and stored entries.
QString DisplayPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Seeds drawn for a person who asks for a new landscape: they need not repeat.
int32_t RandomSeed() { return static_cast<int32_t>(QRandomGenerator::system()->generate()); }

// The ground picture a glTF export embeds is at most this large.
constexpr std::uintmax_t kMaxGroundPictureBytes = 64u << 20;

// The steady clock does not jump when the system time is set, so the difference cannot turn
// negative for a start in the past.
double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The 95th percentile of values (nearest rank); nothing without values.
std::optional<double> Percentile95(std::vector<double> values) {
    // An empty list would make the rank below wrap around, as it subtracts one from an unsigned
    // zero.
    if (values.empty()) return std::nullopt;
    // A zero-based index. For 30 values, 0.95 * 30 = 28.5 rounds up to 29, less one is 28, the
    // 29th smallest. For a single value it is 0.
    const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(values.size()))) - 1;
    // Puts just the wanted value in its sorted place, without a full sort. It reorders the list,
    // which is why the function takes its own copy.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    return values[rank];
}

}  // namespace

// The window is the Qt parent, so it destroys the workshop along with its other children. The
// steps below depend on each other: the menus and status bar must exist before their heights are
// added, and the progress bar before anything shows build progress.
TWorkshop::TWorkshop(TfVeldtrunner& window, QVBoxLayout& layout, const TWorkshopServices& services)
    : QObject(&window), window_(window), services_(services), landscape_(services.Landscape) {
    menus_ = CreateWindowMenus(&window);
    layout.setMenuBar(menus_.Bar);
    statusBar_ = new QStatusBar(&window);
    layout.addWidget(statusBar_);
    // The menu bar and the status bar come on top of the window as designed.
    window.resize(window.width(), window.height() + menus_.Bar->sizeHint().height() + statusBar_->sizeHint().height());
    // Without this Qt sends the window no drag or drop events, and the filter below would have
    // none to handle.
    window.setAcceptDrops(true);
    window.installEventFilter(this);
    // The 3D view draws in a window of its own, whose events do not pass through the filter on the
    // main window. Files dropped on the view are seen through this second filter.
    if (QWindow* surface = window.GLViewer1->Surface()) surface->installEventFilter(this);

    CreateBuildProgressBar();
    // Setting the check mark from code emits toggled but not triggered, and the menu is connected
    // to triggered. So this does not start a build.
    menus_.LandCover->setChecked(landscape_.LandCover);
    // A landscape that is already there counts as the first build, ready by now. Otherwise the
    // count stays 0 and the time empty until LandscapeBuildEnded fills them.
    if (window.Game().Landscape()) {
        landscapeBuilds_ = 1;
        landscapeReadyMs_ = MillisecondsSince(services_.ProgramStart);
    }
    ConnectMenus();
    // The start-up's landscape may still be building beside the first frames.
    if (window.Game().LandscapeBuilding()) ShowBuildProgress();
    // This comes after the resize above, so a remembered size wins over the designed one.
    if (services_.RemembersSettings) {
        RestoreWindowPlace();
        recentFiles_ = RememberedSettings().value(kRecentKey).toStringList();
    }
    // Runs with an empty list too, since that is what disables the submenu.
    FillRecentMenu();
}

TWorkshop::~TWorkshop() = default;

// Actions are connected by triggered, which a person's choice emits and setChecked does not. The
// rest of the class can therefore correct check marks without setting off the action again.
void TWorkshop::ConnectMenus() {
    connect(menus_.OpenCharacter, &QAction::triggered, this, [this] { ChooseAndOpen(TFileRole::Character); });
    connect(menus_.OpenScenery, &QAction::triggered, this, [this] { ChooseAndOpen(TFileRole::Scenery); });
    connect(menus_.OpenSkin, &QAction::triggered, this, [this] { ChooseAndOpen(TFileRole::Skin); });
    connect(menus_.ExportCharacter, &QAction::triggered, this, [this] { ExportCharacter(); });
    connect(menus_.SaveScreenshot, &QAction::triggered, this, [this] { SaveScreenshot(); });
    // Closing the window instead of ending the application sends a Close event, on which
    // eventFilter stores the window's place.
    connect(menus_.Quit, &QAction::triggered, &window_, [this] { window_.close(); });

    connect(menus_.NewLandscape, &QAction::triggered, this, [this] { NewLandscape(); });
    connect(menus_.Regenerate, &QAction::triggered, this, [this] { RegenerateWithNewSeed(); });
    connect(menus_.LandCover, &QAction::triggered, this, [this](bool on) { SwitchLandCover(on); });
    connect(menus_.ExportLandscape, &QAction::triggered, this, [this] { ChooseAndExportLandscape(); });
    connect(menus_.SaveHeights, &QAction::triggered, this, [this] { ChooseAndSaveHeights(); });
    // The export actions need a landscape, which may still be building at this point.
    EnableLandscapeActions();

    connect(menus_.ThirdPerson, &QAction::triggered, this,
            [this] { window_.Game().SelectView(TViewpoint::ThirdPerson); });
    connect(menus_.FirstPerson, &QAction::triggered, this,
            [this] { window_.Game().SelectView(TViewpoint::FirstPerson); });
    // Sets the check box to match the menu and then tells the game directly.
    connect(menus_.MouseLook, &QAction::triggered, this, [this](bool on) {
        window_.CBMouseLook->setChecked(on);
        window_.Game().CBMouseLookClick(on);
    });
    // The other direction: when the check box changes, the menu entry follows. It cannot loop,
    // because setChecked emits no triggered and does nothing when the state is already right.
    connect(window_.CBMouseLook, &QCheckBox::toggled, menus_.MouseLook, &QAction::setChecked);
    connect(menus_.FullScreen, &QAction::triggered, this, [this](bool on) {
        if (on) window_.showFullScreen();
        else window_.showNormal();
    });
    connect(menus_.Animations, &QAction::triggered, this, [this] { ChooseAnimation(); });
    connect(menus_.KeysAndMouse, &QAction::triggered, this, [this] { ShowKeysAndMouse(); });
    connect(menus_.About, &QAction::triggered, this, [this] { ShowAbout(); });
}

QString TWorkshop::StatusMessage() const { return statusBar_->currentMessage(); }

// Given without a timeout, the message stays until another replaces it or it is cleared.
void TWorkshop::ShowStatus(const QString& message) { statusBar_->showMessage(message); }

// The flag tells OpenFile that a notice arrived during its load, so that it does not overwrite it
// with the plain success message.
void TWorkshop::ShowNotice(const std::string& text) {
    noticeShown_ = true;
    ShowStatus(QString::fromStdString(text));
}

// Without an error box the status bar alone carries the message.
void TWorkshop::ShowFailure(const QString& message) {
    ShowStatus(message);
    if (services_.ErrorBox) services_.ErrorBox->ShowError(message.toStdString());
}

// Sees the events of both the main window and the 3D view's surface, before they do. Returning
// true ends an event here; what falls through to the base class goes on to its receiver as usual.
bool TWorkshop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::StatusTip:
            // Hints of the menus' actions, as a main window shows them.
            if (watched == &window_) {
                // An empty tip, as sent when the pointer leaves a menu entry, clears the line. A
                // message that stood there before does not come back.
                statusBar_->showMessage(static_cast<QStatusTipEvent*>(event)->tip());
                return true;
            }
            break;
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            // A drag without URLs, such as selected text, is not accepted here.
            if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
            return true;
        }
        case QEvent::DragMove: static_cast<QDragMoveEvent*>(event)->acceptProposedAction(); return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Shift counts if the event carries it or if the keyboard holds it at this moment.
            const bool asScenery = drop->modifiers().testFlag(Qt::ShiftModifier) ||
                                   QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
            // Files are opened one after another in the order given, so of two with the same role
            // the last that loads stays. URLs that do not name local files are passed over.
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile()) DropFile(LocalPath(url.toLocalFile()), asScenery);
            drop->acceptProposedAction();
            return true;
        }
        // Only the main window's own closing counts, not the surface's. The event is not consumed,
        // so the window still closes in its usual way.
        case QEvent::Close:
            if (watched == &window_ && services_.RemembersSettings) KeepWindowPlace();
            break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

// Asks FormatForFileName whether the name belongs to a model; its exception is the answer no, not
// a failure. Such a file becomes the skin, and asScenery then makes no difference.
TFileRole TWorkshop::RoleOfDroppedFile(const std::string& file, bool asScenery) {
    bool model = false;
    try {
        FormatForFileName(file);
        model = true;
    } catch (const Exception&) {
    }
    if (!model) return TFileRole::Skin;
    return asScenery ? TFileRole::Scenery : TFileRole::Character;
}

bool TWorkshop::DropFile(const std::string& file, bool asScenery) {
    return OpenFile(file, RoleOfDroppedFile(file, asScenery));
}

// Changes a copy of the current model options and hands it to the game, which loads by it. An
// exception from the loading ends in ShowFailure and false, and the file does not enter the recent
// list.
bool TWorkshop::OpenFile(const std::string& file, TFileRole role) {
    TVeldtrunnerGame& game = window_.Game();
    TModelOptions models = game.ModelOptions();
    // Must be cleared before the load, since ShowNotice may set it while the load runs.
    noticeShown_ = false;
    try {
        switch (role) {
            case TFileRole::Character:
                // A character of its own: its skin, animations and weapon are
                // looked for as for a --character given alone.
                models.Character = file;
                models.Skin.clear();
                models.Animations.clear();
                models.Weapon.clear();
                models.WeaponSkin.clear();
                models.StandAnimation.reset();
                models.RunAnimation.reset();
                game.ChangeCharacter(models);
                break;
            // Only the skin changes; the character, its animations and its weapon stay as the
            // options have them.
            case TFileRole::Skin:
                models.Skin = file;
                game.ChangeCharacter(models);
                break;
            case TFileRole::Scenery:
                models.Scenery = file;
                game.ChangeScenery(models);
                break;
        }
    } catch (const std::exception& error) {
        ShowFailure(QString::fromStdString(error.what()));
        return false;
    }
    // Read after the change, so the message and the recent list name the file the game reports in
    // use, which need not be spelled as the one asked for.
    const TModelsInUse& inUse = game.ModelsInUse();
    const std::string& used = role == TFileRole::Character ? inUse.CharacterFile
                              : role == TFileRole::Scenery ? inUse.SceneryFile
                                                           : inUse.SkinFile;
    // A notice from the loading (a skin not found) says more than this.
    if (!noticeShown_) ShowStatus(QStringLiteral("The %1 is now %2").arg(RoleName(role), DisplayPath(used)));
    RememberRecent(used, role);
    return true;
}

// The dialog gives an empty name when it is cancelled, and then nothing is opened.
void TWorkshop::ChooseAndOpen(TFileRole role) {
    const QString models = QStringLiteral("Models (*.md2 *.3ds *.sgm *.gltf *.glb);;All files (*)");
    const QString pictures = QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.tga *.pcx);;All files (*)");
    const QString file = QFileDialog::getOpenFileName(&window_, QStringLiteral("Open %1").arg(RoleName(role)), {},
                                                      role == TFileRole::Skin ? pictures : models);
    if (!file.isEmpty()) OpenFile(LocalPath(file), role);
}

// An entry is the role, a colon and the path, so one file opened both as character and as scenery
// has two entries.
void TWorkshop::RememberRecent(const std::string& file, TFileRole role) {
    const QString entry = RoleName(role) + QLatin1Char(':') + DisplayPath(file);
    // Taking out an equal entry first moves a reopened file to the front instead of listing it
    // twice.
    recentFiles_.removeAll(entry);
    recentFiles_.prepend(entry);
    while (recentFiles_.size() > kMaxRecentFiles) recentFiles_.removeLast();
    // The list is stored at once after each opened file, not at closing, so it does not depend on
    // how the run ends.
    if (services_.RemembersSettings) RememberedSettings().setValue(kRecentKey, recentFiles_);
    FillRecentMenu();
}

void TWorkshop::FillRecentMenu() {
    // The menu is rebuilt from the list each time; clearing it deletes the actions it owns, along
    // with their connections.
    menus_.RecentFiles->clear();
    int number = 0;
    for (const QString& entry : recentFiles_) {
        // Splits at the first colon only, so a path with colons stays whole: "scenery:/a/b:c.3ds"
        // gives the role "scenery" and the path "/a/b:c.3ds".
        const std::optional<TFileRole> role = RoleFromName(entry.section(QLatin1Char(':'), 0, 0));
        const QString path = entry.section(QLatin1Char(':'), 1);
        // The list may come from stored settings, so an entry with an unknown role or no path is
        // passed over. It uses up no number, as the count goes up only below.
        if (!role || path.isEmpty()) continue;
        // The ampersand makes the number the entry's access key. File name and role go in with one
        // arg call, so a "%3" inside a file name is not taken for a placeholder.
        QAction* action = menus_.RecentFiles->addAction(
            QStringLiteral("&%1 %2 (%3)").arg(++number).arg(QFileInfo(path).fileName(), RoleName(*role)));
        action->setStatusTip(path);
        // The lambda keeps its own copies of path and role, because it runs long after this loop
        // has ended.
        connect(action, &QAction::triggered, this, [this, path, role] { OpenFile(LocalPath(path), *role); });
    }
    menus_.RecentFiles->setEnabled(!menus_.RecentFiles->isEmpty());
}

// With nothing stored, as on a first run, the window keeps the size the constructor gave it.
void TWorkshop::RestoreWindowPlace() {
    const QByteArray geometry = RememberedSettings().value(kGeometryKey).toByteArray();
    if (!geometry.isEmpty()) window_.restoreGeometry(geometry);
}

void TWorkshop::KeepWindowPlace() { RememberedSettings().setValue(kGeometryKey, window_.saveGeometry()); }

// Returns the path written, or an empty string after a failure that has already been shown.
std::string TWorkshop::SaveScreenshot() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    const QString stem =
        QStringLiteral("veldtrunner-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString path = QDir(folder).filePath(stem + QStringLiteral(".png"));
    // Names are exact to the second, so a second picture within the same second gets "-2", the
    // next "-3", until a name is free.
    for (int n = 2; QFileInfo::exists(path); ++n) path = QDir(folder).filePath(stem + QStringLiteral("-%1.png").arg(n));
    try {
        // mkpath also succeeds when the folder is already there.
        if (!QDir().mkpath(folder)) throw EFileWriteError(LocalPath(folder), "the pictures folder cannot be made");
        const QImage picture = window_.GLViewer1->Screenshot();
        // The picture is encoded in memory first, so a view that cannot be read or encoded throws
        // before any file is written.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (picture.isNull() || !picture.save(&buffer, "PNG"))
            throw EFileWriteError(LocalPath(path), "the 3D view could not be read back as a picture");
        WriteFileAtomically(LocalPath(path), std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    } catch (const std::exception& error) {
        ShowFailure(QString::fromStdString(error.what()));
        return {};
    }
    ShowStatus(QStringLiteral("Screenshot saved as %1").arg(path));
    return LocalPath(path);
}

// Offers the character's animations with the one now playing selected; cancelling changes nothing.
void TWorkshop::ChooseAnimation() {
    const std::vector<std::string> names = window_.Game().AnimationNames();
    if (names.empty()) {
        ShowStatus(QStringLiteral("The character has no animations"));
        return;
    }
    QStringList items;
    for (const std::string& name : names) items << QString::fromStdString(name);
    const QString current = QString::fromStdString(window_.Game().Actor1().CurrentAnimationName());
    bool chosen = false;
    // If the current name is not in the list, indexOf gives -1, which is raised to 0 so that the
    // first entry is selected. The list is not editable, so the answer is one of the names.
    const QString name =
        QInputDialog::getItem(&window_, QStringLiteral("Animations"), QStringLiteral("Play until you move:"), items,
                              std::max<qsizetype>(0, items.indexOf(current)), false, &chosen);
    if (!chosen) return;
    window_.Game().PlayChosenAnimation(name.toStdString());
    ShowStatus(QStringLiteral("Playing \"%1\" until you move").arg(name));
}

void TWorkshop::ShowKeysAndMouse() {
    // This table is plain text with no link to the code that handles the keys: whoever changes a
    // key must change it here too.
    QMessageBox::information(
        &window_, QStringLiteral("Keys and mouse"),
        QStringLiteral("<table cellspacing=4>"
                       "<tr><td><b>Up, Down</b></td><td>walk forward, back</td></tr>"
                       "<tr><td><b>Left, Right</b></td><td>turn</td></tr>"
                       "<tr><td><b>Ctrl + Left, Right</b></td><td>step sideways</td></tr>"
                       "<tr><td><b>Shift</b></td><td>run</td></tr>"
                       "<tr><td><b>F7, F8</b></td><td>third-person, first-person view</td></tr>"
                       "<tr><td><b>A, D</b></td><td>mouse look on, off (the mouse then turns and looks)</td></tr>"
                       "<tr><td><b>F11</b></td><td>full screen</td></tr>"
                       "<tr><td><b>F12</b></td><td>save a screenshot in your pictures folder</td></tr>"
                       "<tr><td><b>Ctrl+N, Ctrl+R</b></td><td>new landscape, the same with a new seed</td></tr>"
                       "<tr><td><b>Ctrl+O</b></td><td>open a character; drop a model on the window for the same, "
                       "with Shift held for the scenery; drop a picture for the character's skin</td></tr>"
                       "<tr><td><b>Esc, Ctrl+Q</b></td><td>quit</td></tr>"
                       "</table>"));
}

// qVersion gives the version of the Qt library running, which may differ from the one the program
// was built with.
void TWorkshop::ShowAbout() {
    QMessageBox::about(&window_, QStringLiteral("About Veldtrunner"),
                       QStringLiteral("<p><b>Veldtrunner %1</b><br>Walk a generated desert landscape.</p>"
                                      "<p>Made with these libraries:</p><ul>"
                                      "<li>Qt %2 (GNU LGPL 3)</li>"
                                      "<li>libjpeg-turbo (IJG licence, modified BSD licence)</li>"
                                      "<li>libpng (libpng licence)</li>"
                                      "<li>stb_image (public domain or MIT licence)</li>"
                                      "<li>tinygltf (MIT licence)</li>"
                                      "<li>nlohmann/json (MIT licence)</li>"
                                      "<li>CLI11 (3-clause BSD licence)</li>"
                                      "<li>Xlib (X11 licence)</li>"
                                      "</ul>")
                           .arg(QApplication::applicationVersion(), QString::fromLatin1(qVersion())));
}

// Gathers the character's model, skin and animations into one glTF document and writes it as the
// last step. An exception on the way is shown and ends the export.
void TWorkshop::ExportCharacter() {
    const QString chosen = QFileDialog::getSaveFileName(&window_, QStringLiteral("Export character as glTF"),
                                                        QStringLiteral("character.glb"),
                                                        QStringLiteral("glTF binary (*.glb);;glTF (*.gltf)"));
    if (chosen.isEmpty()) return;
    const std::string path = LocalPath(chosen);
    try {
        const TVeldtrunnerGame& game = window_.Game();
        const TModelsInUse& inUse = game.ModelsInUse();
        const std::filesystem::path model = LocateDataFile(inUse.CharacterFile);
        ModelGltfOptions options;
        // The model's name is its file name without folder and extension: "a/b.md2" gives "b".
        options.Name = model.stem().string();
        options.IntervalMs = game.Actor1().Interval();
        // The skin option stays unset when the character has no skin file in use.
        if (!inUse.SkinFile.empty()) options.Skin = LocateDataFile(inUse.SkinFile);
        options.TextureFolder = model.parent_path();
        GltfDocument document;
        AddModel(document, game.Actor1(), nullptr, &game.Actor1().Animations(), options);
        document.WriteTo(path);
    } catch (const std::exception& error) {
        ShowFailure(QString::fromStdString(error.what()));
        return;
    }
    ShowStatus(QStringLiteral("The character was written to %1").arg(chosen));
}

// The dialog starts from the settings of the landscape shown and gets RandomSeed as a function, so
// it can draw seeds itself.
void TWorkshop::NewLandscape() {
    TLandscapeDialog dialog(landscape_, RandomSeed, &window_);
    if (dialog.exec() == QDialog::Accepted) BuildLandscape(dialog.Settings());
}

// Works on a copy, as landscape_ must keep describing the landscape shown until the new one is
// taken over. During a build, the new seed is thus combined with the shown settings, not with
// those being built.
void TWorkshop::RegenerateWithNewSeed() {
    LandscapeSettings settings = landscape_;
    settings.Seed = RandomSeed();
    BuildLandscape(settings);
}

// A setting that still equals its default derived from the old settings gets the default derived
// from the new ones; a value that differs was chosen and is kept. The defaults are derived from
// settings as the loop has changed it so far, so table order matters where one derived setting
// depends on another.
void TWorkshop::SwitchLandCover(bool on) {
    LandscapeSettings settings = landscape_;
    settings.LandCover = on;
    // A setting that followed others (the light's direction follows land
    // cover) follows the switch, as the command line's options would.
    for (const LandscapeSetting& setting : LandscapeSettingTable())
        if (setting.DefaultFrom && ValueOf(setting, landscape_) == setting.DefaultFrom(landscape_))
            SetValue(setting, settings, setting.DefaultFrom(settings));
    BuildLandscape(settings);
}

// Called once from the constructor after the status bar is made. The widgets belong to their Qt
// parents, and the group starts hidden until ShowBuildProgress finds a build under way.
void TWorkshop::CreateBuildProgressBar() {
    // At the status bar's right end, as desktop programs show work under way.
    buildBar_ = new QWidget(statusBar_);
    auto* row = new QHBoxLayout(buildBar_);
    row->setContentsMargins(0, 0, 0, 0);
    buildTask_ = new QLabel(buildBar_);
    buildProgress_ = new QProgressBar(buildBar_);
    buildProgress_->setRange(0, 100);
    buildProgress_->setMaximumWidth(120);
    buildCancel_ = new QToolButton(buildBar_);
    buildCancel_->setText(QStringLiteral("Cancel"));
    buildCancel_->setToolTip(QStringLiteral("Stop building; the landscape stays as it is"));
    row->addWidget(buildTask_);
    row->addWidget(buildProgress_);
    row->addWidget(buildCancel_);
    // The status bar keeps its height with the bar in it: the 3D view does not move.
    const int height = statusBar_->sizeHint().height();
    buildBar_->setMaximumHeight(height);
    statusBar_->addPermanentWidget(buildBar_);
    statusBar_->setFixedHeight(height);
    buildBar_->hide();
    connect(buildCancel_, &QToolButton::clicked, this, [this] { CancelLandscapeBuild(); });

    // Asks for the progress ten times a second. It is not started here: ShowBuildProgress starts
    // it with a build and stops it when there is none.
    buildProgressTimer_ = new QTimer(this);
    buildProgressTimer_->setInterval(100);
    connect(buildProgressTimer_, &QTimer::timeout, this, [this] { ShowBuildProgress(); });
}

// Brings the bar in line with the core's state, whatever that is. It is called by the timer and
// also directly when a build starts, is cancelled or ends, so the bar does not lag behind by a
// tick.
void TWorkshop::ShowBuildProgress() {
    const std::optional<TLandscapeBuildStatus> status = window_.Game().LandscapeBuildStatus();
    if (!status) {
        buildBar_->hide();
        buildProgressTimer_->stop();
        return;
    }
    buildTask_->setText(status->TaskName.empty() ? QStringLiteral("Building the landscape")
                                                 : QString::fromStdString(status->TaskName));
    // QProgressBar ignores values outside its range, so an outlying one is moved to the nearest
    // end instead.
    buildProgress_->setValue(std::clamp(status->Progress, 0, 100));
    buildBar_->show();
    // Starting a running timer would begin its interval anew.
    if (!buildProgressTimer_->isActive()) buildProgressTimer_->start();
}

QString TWorkshop::BuildProgressText() const {
    // isHidden tells whether the bar itself was hidden; isVisible would also be false while the
    // whole window is not shown.
    if (buildBar_->isHidden()) return {};
    return QStringLiteral("%1 %2%").arg(buildTask_->text()).arg(buildProgress_->value());
}

void TWorkshop::EnableLandscapeActions() {
    const bool shown = window_.Game().Landscape() != nullptr;
    menus_.ExportLandscape->setEnabled(shown);
    menus_.SaveHeights->setEnabled(shown);
}

// Returns at once, while the build goes on. landscape_ is left alone here and changes in
// LandscapeBuildEnded when the result is shown.
void TWorkshop::BuildLandscape(const LandscapeSettings& settings) {
    window_.Game().StartLandscapeBuild(settings);
    // Shows the requested state ahead of the result; a cancel or a failure sets it back from
    // landscape_.
    menus_.LandCover->setChecked(settings.LandCover);
    // When this build replaces one under way, the time between their frames is not counted as an
    // interval.
    lastFrameWhileBuilding_.reset();
    ShowBuildProgress();
    // The progress bar says what is under way.
    statusBar_->clearMessage();
}

void TWorkshop::CancelLandscapeBuild() {
    // The build may have ended before the click is handled; then there is nothing to cancel and no
    // message to give.
    if (!window_.Game().LandscapeBuilding()) return;
    window_.Game().CancelLandscapeBuild();
    menus_.LandCover->setChecked(landscape_.LandCover);
    ShowBuildProgress();
    ShowStatus(QStringLiteral("The landscape build was cancelled; the landscape stays as it was"));
}

// On failure only the menu's check mark needs to go back, since landscape_ was not touched. Failed
// builds are not counted.
void TWorkshop::LandscapeBuildEnded(const TLandscapeBuildOutcome& outcome) {
    ShowBuildProgress();
    if (!outcome.Shown) {
        menus_.LandCover->setChecked(landscape_.LandCover);
        ShowFailure(QString::fromStdString(outcome.Error));
        return;
    }
    ++landscapeBuilds_;
    // Only the first landscape sets the start-up time; later builds leave it as it is.
    if (!landscapeReadyMs_) landscapeReadyMs_ = MillisecondsSince(services_.ProgramStart);
    // Taken from the landscape itself rather than from the request, so the next build starts from
    // what is really shown.
    landscape_ = window_.Game().Landscape()->Settings();
    menus_.LandCover->setChecked(landscape_.LandCover);
    EnableLandscapeActions();
    ShowStatus(QStringLiteral("The landscape of seed %1 is shown").arg(landscape_.Seed));
}

void TWorkshop::ChooseAndExportLandscape() {
    const QString chosen = QFileDialog::getSaveFileName(&window_, QStringLiteral("Export landscape as glTF"),
                                                        QStringLiteral("landscape.glb"),
                                                        QStringLiteral("glTF binary (*.glb);;glTF (*.gltf)"));
    // ExportLandscape shows its own failures, so only success is reported here.
    if (!chosen.isEmpty() && ExportLandscape(LocalPath(chosen)))
        ShowStatus(QStringLiteral("The landscape was written to %1").arg(chosen));
}

bool TWorkshop::ExportLandscape(const std::string& path) {
    try {
        TVeldtrunnerGame& game = window_.Game();
        tGLFractalHDS* landscape = game.Landscape();
        // Thrown inside the try block, so a missing landscape is shown in the same way as a failed
        // write.
        if (!landscape) throw Exception("There is no landscape to export yet");
        LandscapeGltfOptions options;
        options.GroundMaterialName = landscape->Settings().MaterialName;
        // The ground picture the program shows, embedded: the file stands on its own.
        const std::filesystem::path ground = LocateDataFile(kGroundPictureFile);
        // A picture file above the size limit is not embedded whole without bound: the limit of 64
        // << 20 bytes is 64 MiB.
        options.GroundPicture = ReadRegularFile(ground, kMaxGroundPictureBytes);
        options.GroundPictureName = ground.filename().string();
        GltfDocument document;
        AddLandscape(document, *landscape, game.GLTerrainRenderer1(), &game.GLMaterialLibrary1(), options);
        document.WriteTo(path);
    } catch (const std::exception& error) {
        ShowFailure(QString::fromStdString(error.what()));
        return false;
    }
    return true;
}

void TWorkshop::ChooseAndSaveHeights() {
    const QString chosen =
        QFileDialog::getSaveFileName(&window_, QStringLiteral("Save heights as 16-bit PNG"),
                                     QStringLiteral("heights.png"), QStringLiteral("PNG pictures (*.png)"));
    if (!chosen.isEmpty() && SaveHeights(LocalPath(chosen)))
        ShowStatus(QStringLiteral("The heights were written to %1").arg(chosen));
}

// The heights go to the encoder with their own span, so the scale of the picture is set by each
// landscape and not by a fixed range.
bool TWorkshop::SaveHeights(const std::string& path) {
    try {
        const tGLFractalHDS* landscape = window_.Game().Landscape();
        if (!landscape) throw Exception("There is no landscape to save yet");
        const HeightRows& heights = landscape->Maps().HeightMap;
        const HeightSpan span = SpanOf(heights);
        WriteFileAtomically(path, PngHeightBytes(heights, span.Min, span.Max));
    } catch (const std::exception& error) {
        ShowFailure(QString::fromStdString(error.what()));
        return false;
    }
    return true;
}

void TWorkshop::ViewpointSelected(TViewpoint viewpoint) {
    (viewpoint == TViewpoint::FirstPerson ? menus_.FirstPerson : menus_.ThirdPerson)->setChecked(true);
}

// Counts frames and measures the gaps between them while a landscape builds. Frames at 0, 16 and
// 50 ms count as three and give two intervals, 16 and 34 ms.
void TWorkshop::FramePainted() {
    if (!firstFrameMs_) firstFrameMs_ = MillisecondsSince(services_.ProgramStart);
    if (window_.Game().LandscapeBuilding()) {
        ++framesWhileBuilding_;
        const auto now = std::chrono::steady_clock::now();
        if (lastFrameWhileBuilding_)
            frameIntervalsWhileBuilding_.push_back(
                std::chrono::duration<double, std::milli>(now - *lastFrameWhileBuilding_).count());
        lastFrameWhileBuilding_ = now;
    } else {
        // Forgetting the last frame keeps the idle time between two builds out of the intervals.
        lastFrameWhileBuilding_.reset();
    }
    // Done here on every frame, building or not, because the view's OpenGL context is current
    // during this call.
    window_.Game().ReleaseReplacedObjects();
}

// The frame count is written in repeatable reports too; only the measured times are withheld
// there.
void TWorkshop::AddToReport(nlohmann::json& report) const {
    report["menu"] = MenuReport(*menus_.Bar);
    report["frames_while_building"] = framesWhileBuilding_;
    // A time that was not measured, or that a repeatable report must not hold, becomes a JSON
    // null, so the key is present either way.
    const auto orNull = [this](const std::optional<double>& ms) {
        return ms && !services_.RepeatableReport ? nlohmann::json(*ms) : nlohmann::json();
    };
    report["frame_interval_p95_ms_while_building"] = orNull(Percentile95(frameIntervalsWhileBuilding_));
    report["startup"] = {{"first_frame_ms", orNull(firstFrameMs_)}, {"landscape_ready_ms", orNull(landscapeReadyMs_)}};
    // The landscape's entry must be in the report before this call, or the number of builds is
    // left out. Looking up a missing key adds it with a null value.
    if (report["landscape"].is_object()) report["landscape"]["builds"] = landscapeBuilds_;
}
