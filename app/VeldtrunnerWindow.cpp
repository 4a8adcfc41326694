#include "app/VeldtrunnerWindow.h"

#include "animation/GLActor.h"
#include "app/ErrorBox.h"
#include "app/GLViewer.h"
#include "app/PanelLayout.h"
#include "app/QtKeys.h"
#include "base/Exceptions.h"
#include "base/Random.h"
#include "game/Keyboard.h"
#include "landscape/GLRandomHDS.h"
#include "models/GLVectorFileObjects.h"
#include "scene/GLCadencer.h"
#include "scene/GLMaterial.h"
#include "scene/GLNavigator.h"
#include "scene/GLUserInterface.h"
#include "scene/GLWorld.h"
#include "terrain/GLTerrainRenderer.h"
#include "tools/landscape_tool/HeightExport.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

bool FirstActivation = true;

namespace {

// The character, its weapon and the animations they play.
constexpr const char* kCharacterModel = "waste.md2";
constexpr const char* kCharacterSkin = "waste.jpg";
constexpr const char* kAnimationList = "Quake2Animations.aaf";
constexpr const char* kWeaponModel = "WeaponWaste.md2";
constexpr const char* kWeaponSkin = "WeaponWaste.jpg";
constexpr float kCharacterScale = 0.04f;
constexpr const char* kIdleAnimation = "stand";
constexpr const char* kMovingAnimation = "run";
constexpr int kWalkingInterval = 150;  // milliseconds per animation frame
constexpr int kRunningInterval = 100;

// The skins wrap the models by the models' own texture coordinates.
void SetUpSkin(TGLTexture& texture) {
    texture.SetEnabled(true);
    texture.SetMinFilter(miLinear);
    texture.SetMappingTCoordinates(VectorMake(0, 1, 0, 0));
}

// The mushroom model and its copies over the ground.
constexpr const char* kMushroomFile = "mushroom.3ds";
constexpr int kMushroomCopies = 15;
constexpr float kMushroomLift = 1.1f;  // height of a copy above the ground

// The window's client area and the tool strip at its top, as designed.
constexpr int kDesignWidth = 482;
constexpr int kDesignHeight = 322;
constexpr int kPanelHeight = 41;

// The font the window and its labels were designed with ("MS Sans Serif", 11 pixels high).
QFont DesignFont(bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

void SetBold(QLabel* label, bool bold) {
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
}

// Feeds the key presses and releases that reach the application into the
// keyboard's "pressed since the last query" latch, whichever control has the focus.
class TKeyEventFeeder : public QObject {
public:
    explicit TKeyEventFeeder(TKeyboard* keyboard) : keyboard_(keyboard) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            const int virtualKey = VirtualKeyFromQtKey(keyEvent->key());
            if (virtualKey != 0 && !keyEvent->isAutoRepeat())
                keyboard_->KeyEvent(virtualKey, event->type() == QEvent::KeyPress);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TKeyboard* keyboard_;
};

}  // namespace

TfVeldtrunner::TfVeldtrunner(const TWindowServices& services, QWidget* parent) : QWidget(parent), services_(services) {
    if (!services_.Keyboard) throw Exception("The window needs a keyboard");
    if (!services_.Cursor) throw Exception("The window needs a cursor");
    if (!services_.ErrorBox) {
        ownErrorBox_ = std::make_unique<TMessageErrorBox>(this);
        services_.ErrorBox = ownErrorBox_.get();
    }
    CreateControls();
    CreateComponents();
    CreateSceneTree();
    FormCreate(this);
}

TfVeldtrunner::~TfVeldtrunner() {
    if (keyEventFeeder_) qApp->removeEventFilter(keyEventFeeder_.get());
    if (GLCadencer1) GLCadencer1->SetEnabled(false);
    // The view draws the world: it goes first, while everything it draws still exists.
    delete GLViewer1;
    GLViewer1 = nullptr;
}

void TfVeldtrunner::CreateControls() {
    setWindowTitle(QStringLiteral("fVeldtrunner"));
    setFont(DesignFont(false));
    // Position of the frame, size of the client area (490 x 349 with the frame).
    move(233, 191);
    resize(kDesignWidth, kDesignHeight);
    LimitSizeToScreens();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        connect(screen, &QScreen::virtualGeometryChanged, this, [this] { LimitSizeToScreens(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setFixedHeight(kPanelHeight);
    layout->addWidget(Panel1);

    Label1 = new QLabel(QStringLiteral("Move with arrow keys, strafe with CTRL, run with SHIFT"), Panel1);
    Label1->setGeometry(8, 6, 265, 13);
    Label3 = new QLabel(QStringLiteral("F7 Third Person"), Panel1);
    Label3->setGeometry(8, 22, 75, 13);
    Label4 = new QLabel(QStringLiteral("F8 First Person"), Panel1);
    Label4->setGeometry(96, 22, 86, 13);
    Label4->setFont(DesignFont(true));

    CBMouseLook = new QCheckBox(QStringLiteral("Mouse Look"), Panel1);
    CBMouseLook->setGeometry(192, 20, 97, 17);
    CBMouseLook->setChecked(false);
    connect(CBMouseLook, &QCheckBox::clicked, this, [this] { CBMouseLookClick(CBMouseLook); });
    FitPanelToCaptions();

    GLViewer1 = new TGLViewer(this);
    layout->addWidget(GLViewer1, 1);
    GLViewer1->OnFramePainted = [this](TGLViewer&, int frames) { FramePainted(frames); };
    GLViewer1->OnRenderError = [this](TGLViewer&, const std::string& message) { StopOnFrameError(message); };
    GLViewer1->OnReleaseGL = [this](TGLViewer&) {
        if (GLMaterialLibrary1) GLMaterialLibrary1->DestroyHandles();
    };
    CBMouseLook->setFocus();

    keyEventFeeder_ = std::make_unique<TKeyEventFeeder>(services_.Keyboard);
    qApp->installEventFilter(keyEventFeeder_.get());
}

void TfVeldtrunner::FitPanelToCaptions() {
    // The room a caption needs in a font: as wide as the text advances or as
    // its drawn bounds reach, whichever is more, and as high as a line.
    const auto captionRoom = [](const QString& caption, const QFont& font) {
        const QFontMetrics metrics(font);
        const int width = std::max(metrics.horizontalAdvance(caption), metrics.boundingRect(caption).width());
        return QSize(width, metrics.height());
    };
    // Label3 and Label4 switch between regular and bold with the view: they
    // get the room of the wider of the two.
    const auto labelRoom = [&](const QLabel* label, bool switchesWeight) {
        QSize room = captionRoom(label->text(), label->font());
        if (switchesWeight) {
            QFont other = label->font();
            other.setBold(!other.bold());
            room = room.expandedTo(captionRoom(label->text(), other));
        }
        return room;
    };
    // The check box's caption follows its box: the style knows how wide both
    // are together.
    const QSize checkBoxRoom(CBMouseLook->sizeHint().width(),
                             captionRoom(CBMouseLook->text(), CBMouseLook->font()).height());

    const std::vector<QWidget*> controls = {Label1, Label3, Label4, CBMouseLook};
    const std::vector<TPanelControl> declared = {
        {Label1->geometry(), labelRoom(Label1, false)},
        {Label3->geometry(), labelRoom(Label3, true)},
        {Label4->geometry(), labelRoom(Label4, true)},
        {CBMouseLook->geometry(), checkBoxRoom},
    };
    const TPanelPlacement placement = PlacePanelControls(declared, QSize(kDesignWidth, kPanelHeight));
    for (size_t i = 0; i < controls.size(); ++i) controls[i]->setGeometry(placement.Controls[i]);
    Panel1->setFixedHeight(placement.Panel.height());
    Panel1->setMinimumWidth(placement.Panel.width());
    // The 3D view keeps its designed size unless the panel needs a wider window.
    resize(std::max(kDesignWidth, placement.Panel.width()), kDesignHeight - kPanelHeight + placement.Panel.height());
}

void TfVeldtrunner::CreateComponents() {
    GLWorld1 = std::make_unique<TGLWorld>();
    GLWorld1->SetObjectsSorting(osNone);

    GLCadencer1 = std::make_unique<TGLCadencer>();
    GLCadencer1->SetScene(GLWorld1.get());
    GLCadencer1->SetEnabled(false);
    GLCadencer1->SetSleepLength(0);
    GLCadencer1->OnProgress = [this](TGLCadencer& sender, double deltaTime, double newTime) {
        GLCadencer1Progress(&sender, deltaTime, newTime);
    };
    GLCadencer1->ProcessMessages = [] { QCoreApplication::processEvents(); };
    // The frame clock ticks whenever the event loop is idle: a zero-interval timer.
    frameTicker_ = new QTimer(this);
    frameTicker_->setInterval(0);
    if (services_.FixedFrameTime) {
        GLCadencer1->SetFixedDeltaTime(*services_.FixedFrameTime / 1000.0);
        connect(frameTicker_, &QTimer::timeout, this, [this] { ShowFixedFrame(); });
    } else {
        connect(frameTicker_, &QTimer::timeout, this, [this] { TickFrameClock(); });
    }

    // With a fixed frame time the caption follows the frame clock instead (UpdateCaptionOnFrameTime).
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    if (!services_.FixedFrameTime) Timer1->start();

    GLMaterialLibrary1 = std::make_unique<TGLMaterialLibrary>();

    GLNavigator1 = std::make_unique<TGLNavigator>();
    GLNavigator1->SetUseVirtualUp(true);
    GLNavigator1->SetVirtualUp(VectorMake(0, 1, 0, 1));
    GLNavigator1->SetAutoUpdateObject(false);
    GLNavigator1->SetAngleLock(false);

    GLUserInterface1 = std::make_unique<TGLUserInterface>(services_.Cursor);
    GLUserInterface1->SetGLNavigator(GLNavigator1.get());
    GLUserInterface1->SetMouseSpeed(20);
    GLUserInterface1->SetInvertMouse(false);

    TGLSceneRenderer& view = GLViewer1->Buffer();
    view.SetWorld(GLWorld1.get());
    view.SetBackgroundColor(ColorMake(166 / 255.0f, 202 / 255.0f, 240 / 255.0f));  // clSkyBlue
    view.SetFogEnable(true);
    view.SetFogColor(ColorMake(191 / 255.0f, 216 / 255.0f, 216 / 255.0f, 1));
    view.SetFogStart(50);
    view.SetFogEnd(100);
}

void TfVeldtrunner::CreateSceneTree() {
    TGLBaseSceneObject& root = GLWorld1->Objects();

    GLLightSource2 = root.AddNewChild<TGLLightSource>();
    GLLightSource2->SetName("GLLightSource2");
    GLLightSource2->SetLightStyle(lsParallel);
    GLLightSource2->SetSpotDirection(VectorMake(0, -1, 0));
    GLLightSource2->SetPosition(0, -10, 0);
    GLLightSource2->SetConstAttenuation(1);
    GLLightSource2->SetSpotCutOff(180);

    dcTerrain = root.AddNewChild<TGLDummyCube>();
    dcTerrain->SetName("dcTerrain");
    dcTerrain->SetCubeSize(1);

    GLTerrainRenderer1 = dcTerrain->AddNewChild<TGLTerrainRenderer>();
    GLTerrainRenderer1->SetName("GLTerrainRenderer1");
    GLTerrainRenderer1->SetUp(0, 0, 1);
    GLTerrainRenderer1->SetDirection(0, 1, 0);
    TGLFaceProperties& ground = GLTerrainRenderer1->Material().FrontProperties();
    ground.SetAmbient(ColorMake(1, 1, 1, 1));
    ground.SetDiffuse(ColorMake(1, 1, 1, 1));
    ground.SetEmission(ColorMake(1, 1, 1, 1));
    GLTerrainRenderer1->SetMaterialLibrary(GLMaterialLibrary1.get());
    GLTerrainRenderer1->SetTilesPerTexture(1);
    GLTerrainRenderer1->SetQualityDistance(30);

    dcMushroom = dcTerrain->AddNewChild<TGLDummyCube>();
    dcMushroom->SetName("dcMushroom");
    dcMushroom->SetCubeSize(1);
    dcMushroom->SetDirection(0, 0, 1);

    // The model's z axis points up the world; the copies share its placement.
    ffMushroom = dcMushroom->AddNewChild<TGLFreeForm>();
    ffMushroom->SetName("ffMushroom");
    ffMushroom->SetDirection(0, 1, 0);
    ffMushroom->SetUp(0, 0, 1);
    ffMushroom->SetPosition(1, 1, 0);
    ffMushroom->SetScale(0.02f, 0.025f, 0.028f);
    ffMushroom->Material().FrontProperties().SetDiffuse(ColorMake(0.89f, 0.47f, 0.2f, 1));
    ffMushroom->Material().Texture().SetMappingTCoordinates(VectorMake(0, 1, 0, 0));
    ffMushroom->SetNormalsOrientation(mnoInvert);

    DummyCube2 = dcTerrain->AddNewChild<TGLDummyCube>();
    DummyCube2->SetName("DummyCube2");
    DummyCube2->SetCubeSize(0.1f);
    DummyCube2->SetPosition(0, 1, 0);
    DummyCube2->SetDirection(0, 0, 1);

    camFirstPerson = DummyCube2->AddNewChild<TGLCamera>();
    camFirstPerson->SetName("camFirstPerson");
    camFirstPerson->SetDepthOfView(200);
    camFirstPerson->SetFocalLength(100);
    camFirstPerson->SetPosition(0, 0.5f, 0);
    camFirstPerson->SetDirection(0, 0, 1);

    // The character faces the anchor's forward direction with its head up.
    Actor1 = DummyCube2->AddNewChild<TGLActor>();
    Actor1->SetName("Actor1");
    Actor1->SetDirection(0, 1, 0);
    Actor1->SetUp(1, 0, 0);
    Actor1->SetVisible(false);
    Actor1->Material().FrontProperties().SetEmission(ColorMake(1, 1, 1, 1));
    SetUpSkin(Actor1->Material().Texture());
    Actor1->SetInterval(100);

    // The weapon shares the character's placement, scale and visibility.
    Actor2 = Actor1->AddNewChild<TGLActor>();
    Actor2->SetName("Actor2");
    Actor2->SetDirection(0, 0, 1);
    SetUpSkin(Actor2->Material().Texture());
    Actor2->SetInterval(100);

    dcCamera3rd = DummyCube2->AddNewChild<TGLDummyCube>();
    dcCamera3rd->SetName("dcCamera3rd");
    dcCamera3rd->SetCubeSize(1);

    camThirdPerson = dcCamera3rd->AddNewChild<TGLCamera>();
    camThirdPerson->SetName("camThirdPerson");
    camThirdPerson->SetDepthOfView(200);
    camThirdPerson->SetFocalLength(100);
    camThirdPerson->SetTargetObject(DummyCube2);
    camThirdPerson->SetPosition(0, 2, -10);
    camThirdPerson->SetDirection(0, 0, 1);

    GLNavigator1->SetMovingObject(DummyCube2);
    GLViewer1->SetCamera(camThirdPerson);
}

void TfVeldtrunner::FormCreate(QObject* /*sender*/) {
    // Each step runs only when all earlier ones succeeded; a failure is shown
    // and the window opens with what was assembled so far.
    try {
        RunStartupSteps();
    } catch (const std::exception& error) {
        startupError_ = error.what();
        services_.ErrorBox->ShowError(error.what());
    }
}

void TfVeldtrunner::RunStartupSteps() {
    // The terrain's height axis points up.
    GLTerrainRenderer1->SetUp(VectorMake(0, 0, 1, 0));
    GLTerrainRenderer1->SetDirection(VectorMake(0, 1, 0, 0));

    // The ground material, which the landscape's tiles name.
    TGLLibMaterial* sorn = GLMaterialLibrary1->AddImageMaterial("Sorn", "nature073-Terre+Herbe.jpg", true);
    sorn->Material().FrontProperties().SetEmission(ColorMake(1, 1, 1, 1));

    // The landscape, built before anything is placed on it.
    CreateLandscape();

    // The mushroom model; its copies are scattered at the first activation,
    // once the first paint has fetched the tiles they stand on.
    ffMushroom->LoadFromFile(kMushroomFile);

    // The character, its weapon and their first animation. The weapon takes
    // the character's animation list, so the character comes first.
    LoadCharacter();
    LoadWeapon();
    StartAnimation();

    // View depth and fog: the fog ends where the view does, so that things
    // fade out just before they are clipped (fog end set before fog start).
    camThirdPerson->SetDepthOfView(100);
    camFirstPerson->SetDepthOfView(100);
    GLViewer1->Buffer().SetFogEnd(100);
    GLViewer1->Buffer().SetFogStart(50);
    GLTerrainRenderer1->SetQualityDistance(100);

    // The initial view, as the F7 key selects it.
    SelectThirdPersonView();

    // The frame loop starts last: when a step above fails, the scene stays still.
    EnableFrameClock();
}

void TfVeldtrunner::LoadCharacter() {
    Actor1->LoadFromFile(kCharacterModel);
    Actor1->Material().Texture().Image().LoadFromFile(kCharacterSkin);
    // After the model: loading the model replaces the list by the one its frame names give.
    Actor1->Animations().LoadFromFile(kAnimationList);
    Actor1->SetScale(VectorMake(kCharacterScale, kCharacterScale, kCharacterScale, 0));
}

void TfVeldtrunner::LoadWeapon() {
    Actor2->LoadFromFile(kWeaponModel);
    Actor2->Material().Texture().Image().LoadFromFile(kWeaponSkin);
    Actor2->SetAnimations(Actor1->Animations());
}

void TfVeldtrunner::StartAnimation() {
    Actor1->SetAnimationMode(aamLoop);
    Actor1->PlayAnimation(kIdleAnimation, false);
    Actor1->SetFrameInterpolation(afpLinear);
    Actor2->SyncWith(Actor1);
}

void TfVeldtrunner::CreateLandscape() {
    Landscape = std::make_unique<tGLFractalHDS>();
    if (services_.MessagePump)
        Landscape->OnProcessMessages = [pump = services_.MessagePump](tGLCustomRandomHDS*) { pump(); };
    ApplyLandscapeSettings(services_.Landscape, *Landscape, *GLTerrainRenderer1);
    Landscape->BuildLandscape();
    // Settings that pass every check can still raise the relief beyond what a tile holds.
    CheckTileRange(Landscape->HeightMap);
}

void TfVeldtrunner::EnableFrameClock() {
    GLCadencer1->SetEnabled(true);
    // Fixed frames start after the first activation (FormActivate), so that
    // every run sees them in the same order as the first paint.
    if (!services_.FixedFrameTime) frameTicker_->start();
}

void TfVeldtrunner::ShowFixedFrame() {
    // Each frame is painted before the next begins: a run of N frames shows
    // the same pictures however fast the machine is. Without a running frame
    // clock (a start-up failure) the frames are painted and counted all the same.
    if (GLCadencer1->Enabled()) TickFrameClock();
    GLViewer1->RepaintNow();
    ++fixedFramesShown_;
    if (frameLimit_ && fixedFramesShown_ >= *frameLimit_) {
        frameTicker_->stop();
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

int TfVeldtrunner::FramesShown() const {
    return services_.FixedFrameTime ? fixedFramesShown_ : GLViewer1->FramesPainted();
}

void TfVeldtrunner::TickFrameClock() {
    try {
        GLCadencer1->Progress();
    } catch (const std::exception& error) {
        StopOnFrameError(error.what());
    }
}

void TfVeldtrunner::StopOnFrameError(const std::string& message) {
    // A failing frame would fail again on every tick: stop the clock and say why, once.
    GLCadencer1->SetEnabled(false);
    frameTicker_->stop();
    // An automated run waiting for painted frames would wait for ever.
    if (frameLimit_) QTimer::singleShot(0, this, [this] { close(); });
    if (frameErrorShown_) return;
    frameErrorShown_ = true;
    services_.ErrorBox->ShowError(message);
}

bool TfVeldtrunner::FrameClockRunning() const { return GLCadencer1->Enabled(); }

void TfVeldtrunner::SelectThirdPersonView() {
    GLViewer1->SetCamera(camThirdPerson);
    Actor1->SetVisible(true);
    SetBold(Label4, false);
    SetBold(Label3, true);
}

void TfVeldtrunner::SelectFirstPersonView() {
    GLViewer1->SetCamera(camFirstPerson);
    Actor1->SetVisible(false);
    SetBold(Label4, true);
    SetBold(Label3, false);
}

bool TfVeldtrunner::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) FormActivate(this);
    return handled;
}

void TfVeldtrunner::LimitSizeToScreens() {
    // The window never needs to be larger than all screens together; a larger
    // one would make every frame of the 3D view and the window's own picture
    // huge (gigabytes at 20000 x 20000, beyond the driver's framebuffers at
    // 32767). Window managers keep to this size; on X11 without one, main
    // holds the window to it (TX11SizeLimit).
    QSize largest(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) largest = screen->virtualSize();
    if (largest.isEmpty()) largest = QSize(kFallbackLargestSide, kFallbackLargestSide);
    setMaximumSize(largest.expandedTo(minimumSizeHint()));
}

void TfVeldtrunner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (firstShowSeen_) return;
    firstShowSeen_ = true;
    // Without a window manager nobody activates a new window: ask for it, so
    // that the first activation happens on a bare X server as well.
    QTimer::singleShot(0, this, [this] {
        if (!isActiveWindow()) activateWindow();
    });
}

void TfVeldtrunner::FormActivate(QObject* /*sender*/) {
    if (!FirstActivation) return;
    GLViewer1->RepaintNow();
    ScatterMushrooms();
    FirstActivation = false;
    if (services_.FixedFrameTime) frameTicker_->start();
}

void TfVeldtrunner::ScatterMushrooms() {
    // The draws come in a fixed order, so that every run that built the same
    // landscape places the same copies.
    for (int i = 0; i < kMushroomCopies; ++i) {
        auto* proxy = dcMushroom->AddNewChild<TGLProxyObject>();
        proxy->SetProxyOptions(pooObjects);
        proxy->SetMasterObject(ffMushroom);
        proxy->SetDirection(ffMushroom->Direction());
        proxy->SetUp(ffMushroom->Up());
        const double s = Random() * 1.0 + 1.0;
        proxy->SetScale(ffMushroom->Scale() * static_cast<float>(s));
        const float x = static_cast<float>(Random(200) - 100.0);
        const float z = static_cast<float>(Random(200) - 100.0);
        const float y = GLTerrainRenderer1->HeightAt(VectorMake(x, 1.0f, z, 0)) + kMushroomLift;
        proxy->SetWorldPosition(VectorMake(x, y, z, 0));
        proxy->SetRollAngle(static_cast<float>(Random(360)));
        proxy->MarkTransformChanged();
    }
}

void TfVeldtrunner::GLCadencer1Progress(TGLCadencer* sender, double deltaTime, double newTime) {
    services_.Keyboard->StartFrame(static_cast<int>(sender->TicksDone()));
    HandleKeys(deltaTime);
    GLUserInterface1->ApplyMouseLook();
    GLViewer1->RequestRepaint();
    GLUserInterface1->SampleCursor();
    if (services_.FixedFrameTime) UpdateCaptionOnFrameTime(newTime);
}

void TfVeldtrunner::UpdateCaptionOnFrameTime(double newTime) {
    // Once a second of frame-clock time: the frames of that second over its length.
    const double elapsed = newTime - captionStartTime_;
    if (elapsed < 1.0) return;
    const long long ticks = GLCadencer1->TicksDone();
    setWindowTitle(QString::asprintf("%.2f FPS", static_cast<double>(ticks - captionStartTicks_) / elapsed));
    captionStartTime_ = newTime;
    captionStartTicks_ = ticks;
}

void TfVeldtrunner::HandleKeys(double deltaTime) {
    TKeyboard& keys = *services_.Keyboard;
    if (IsVirtualKeyDown(keys, VK_ESCAPE)) close();
    if (IsCharKeyDown(keys, 'A')) {
        CBMouseLook->setChecked(true);
        CBMouseLookClick(CBMouseLook);
    }
    if (IsCharKeyDown(keys, 'D')) {
        CBMouseLook->setChecked(false);
        CBMouseLookClick(CBMouseLook);
    }
    if (IsVirtualKeyDown(keys, VK_F7)) SelectThirdPersonView();
    if (IsVirtualKeyDown(keys, VK_F8)) SelectFirstPersonView();

    std::string wanted = kIdleAnimation;
    const bool shift = IsVirtualKeyDown(keys, VK_SHIFT);
    const float speed = static_cast<float>(shift ? 2 * deltaTime : deltaTime);
    Actor1->SetInterval(shift ? kRunningInterval : kWalkingInterval);
    Actor2->SetInterval(Actor1->Interval());

    if (IsVirtualKeyDown(keys, VK_UP)) {
        GLNavigator1->Advance(6 * speed);
        wanted = kMovingAnimation;
    }
    if (IsVirtualKeyDown(keys, VK_DOWN)) {
        GLNavigator1->Advance(-6 * speed);
        wanted = kMovingAnimation;
    }
    if (IsVirtualKeyDown(keys, VK_LEFT)) {
        wanted = kMovingAnimation;
        if (IsVirtualKeyDown(keys, VK_CONTROL)) GLNavigator1->Strafe(-6 * speed);
        else GLNavigator1->Turn(-60 * speed);
    }
    if (IsVirtualKeyDown(keys, VK_RIGHT)) {
        wanted = kMovingAnimation;
        if (IsVirtualKeyDown(keys, VK_CONTROL)) GLNavigator1->Strafe(6 * speed);
        else GLNavigator1->Turn(60 * speed);
    }

    FollowGround();
    ChooseAnimation(wanted);
}

void TfVeldtrunner::ChooseAnimation(const std::string& wanted) {
    // Between switches both actors advance on their own with the same interval
    // and frame times, so the weapon stays in step; a switch restarts both.
    if (Actor1->CurrentAnimationName() == wanted) return;
    Actor1->PlayAnimation(wanted, false);
    Actor2->SyncWith(Actor1);
}

void TfVeldtrunner::FollowGround() {
    // The anchor stands 1 above the ground under it.
    const TVector p = DummyCube2->Position();
    const float h = GLTerrainRenderer1->HeightAt(VectorMake(p.x, p.y, p.z, 0));
    const auto y = static_cast<float>(static_cast<double>(h) * dcTerrain->Scale().y + 1.0);
    DummyCube2->SetPosition(p.x, y, p.z);

    // The third-person camera keeps 1 above the anchor and 2 above the ground under itself.
    TVector camera = camThirdPerson->WorldPosition();
    const float hc = GLTerrainRenderer1->HeightAt(camera);
    camera.y = static_cast<float>(std::max(y + 1.0, hc + 2.0));
    camThirdPerson->SetWorldPosition(camera);
}

void TfVeldtrunner::CBMouseLookClick(QObject* /*sender*/) { GLUserInterface1->SetMouseLook(CBMouseLook->isChecked()); }

void TfVeldtrunner::Timer1Timer(QObject* /*sender*/) {
    setWindowTitle(QString::asprintf("%.2f FPS", static_cast<double>(GLViewer1->FrameRate())));
    GLViewer1->ResetFrameRate();
}

void TfVeldtrunner::FramePainted(int framesPainted) {
    if (!frameLimit_ || services_.FixedFrameTime) return;
    if (framesPainted == *frameLimit_) QTimer::singleShot(0, this, [this] { close(); });
    else if (!FrameClockRunning())
        GLViewer1->RequestRepaint();  // without the frame loop nothing else would paint the counted frames
}
