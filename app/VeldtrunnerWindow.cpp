#include "app/VeldtrunnerWindow.h"

#include "app/ErrorBox.h"
#include "app/GLViewer.h"
#include "app/KeyboardGate.h"
#include "app/PanelLayout.h"
#include "app/QtKeys.h"
#include "app/Workshop.h"
#include "base/Exceptions.h"
#include "base/PrintableText.h"
#include "game/Keyboard.h"
#include "scene/GLCadencer.h"
#include "scene/GLMaterial.h"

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
#include <cstdio>
#include <vector>

namespace {

// The window's client area and the tool strip at its top, as designed.
constexpr int kDesignWidth = 482;
constexpr int kDesignHeight = 322;
constexpr int kPanelHeight = 41;

// While a landscape builds the frames come at most this often (about 60 a
// second) instead of back to back: the build has the CPU time the drawing
// does not need, and every frame still comes in time.
constexpr int kFrameIntervalWhileBuildingMs = 16;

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
    keyboardGate_ = std::make_unique<TKeyboardGate>(
        *services_.Keyboard, [] { return QApplication::activePopupWidget() || QApplication::activeModalWidget(); });
    services_.Keyboard = keyboardGate_.get();
    CreateControls();
    CreateGame();
    CreateClocks();
    // A failure stops the start-up at its step: it is shown, and the window
    // opens with what was assembled so far.
    game_->FormCreate();
    if (StartupError()) services_.ErrorBox->ShowError(*StartupError());
    else if (!game_->StartupStopped()) StartFrameLoop();
    CreateWorkshop();
}

void TfVeldtrunner::CreateWorkshop() {
    TWorkshopServices workshop;
    workshop.ErrorBox = services_.ErrorBox;
    workshop.RemembersSettings = services_.RemembersSettings;
    workshop.Landscape = services_.Landscape;
    workshop.ProgramStart = services_.ProgramStart;
    workshop.RepeatableReport = services_.FixedFrameTime.has_value();
    workshop_ = new TWorkshop(*this, *static_cast<QVBoxLayout*>(layout()), workshop);
}

QRect TfVeldtrunner::ClientArea() const {
    const int top = Panel1->geometry().top();
    return QRect(0, top, width(), GLViewer1->geometry().bottom() + 1 - top);
}

TfVeldtrunner::~TfVeldtrunner() {
    if (keyEventFeeder_) qApp->removeEventFilter(keyEventFeeder_.get());
    if (frameTicker_) frameTicker_->stop();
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
    connect(CBMouseLook, &QCheckBox::clicked, this, [this](bool checked) { game_->CBMouseLookClick(checked); });
    FitPanelToCaptions();

    GLViewer1 = new TGLViewer(this);
    layout->addWidget(GLViewer1, 1);
    GLViewer1->OnFramePainted = [this](TGLViewer&, int) {
        if (workshop_) workshop_->FramePainted();
        FramePainted();
    };
    GLViewer1->OnRenderError = [this](TGLViewer&, const std::string& message) { StopOnFrameError(message); };
    GLViewer1->OnReleaseGL = [this](TGLViewer&) {
        if (game_) game_->DestroyMaterialHandles();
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

void TfVeldtrunner::CreateGame() {
    TGameServices game;
    game.Cursor = services_.Cursor;
    game.View = &GLViewer1->Buffer();
    game.Host = this;
    game.MessagePump = services_.MessagePump;
    game.Landscape = services_.Landscape;
    game.Heightmap = services_.Heightmap;
    game.Models = services_.Models;
    game.FixedFrameTime = services_.FixedFrameTime.value_or(0) / 1000.0;
    game.BuildsLandscapeAside = services_.BuildsLandscapeAside;
    // Said on the build's thread; taken over on the window's, between two frames.
    game.LandscapeBuildEnded = [this] {
        QMetaObject::invokeMethod(
            this, [this] { LandscapeBuildEnded(); }, Qt::QueuedConnection);
    };
    // What the core chose by itself for a model: on standard error, and in the status bar once there is one.
    game.Notice = [this](const std::string& text) {
        std::fprintf(stderr, "veldtrunner: %s\n", text.c_str());
        if (workshop_) workshop_->ShowNotice(text);
    };
    game_ = std::make_unique<TVeldtrunnerGame>(game);
}

void TfVeldtrunner::CreateClocks() {
    // The frame clock ticks whenever the event loop is idle: a zero-interval
    // timer. The window's events run between frames, never inside one.
    frameTicker_ = new QTimer(this);
    frameTicker_->setInterval(0);
    frameTicker_->setTimerType(Qt::PreciseTimer);
    connect(frameTicker_, &QTimer::timeout, this, [this] {
        PaceFrames();
        if (services_.FixedFrameTime) ShowFixedFrame();
        else TickFrameClock();
    });

    // With a fixed frame time the caption follows the frame clock instead (UpdateCaptionOnFrameTime).
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    if (!services_.FixedFrameTime) Timer1->start();
}

void TfVeldtrunner::StartFrameLoop() {
    // Fixed frames start after the first activation (FormActivate), so that
    // every run sees them in the same order as the first paint.
    if (!services_.FixedFrameTime) frameTicker_->start();
}

void TfVeldtrunner::PaceFrames() {
    const int interval = game_->LandscapeBuilding() ? kFrameIntervalWhileBuildingMs : 0;
    if (frameTicker_->interval() != interval) frameTicker_->setInterval(interval);
}

void TfVeldtrunner::ShowFixedFrame() {
    // Each frame is painted before the next begins: a run of N frames shows
    // the same pictures however fast the machine is. Without a running frame
    // clock (a start-up failure) the frames are painted and counted all the same.
    if (FrameClockRunning()) {
        TickFrameClock();
        UpdateCaptionOnFrameTime();
    }
    GLViewer1->RepaintNow();
    ++framesShown_;
    if (frameLimit_ && framesShown_ >= *frameLimit_) {
        frameTicker_->stop();
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

int TfVeldtrunner::FramesShown() const { return framesShown_; }

void TfVeldtrunner::TickFrameClock() {
    try {
        // The keys are read once, for the whole frame.
        game_->RunFrame(services_.Keyboard->Snapshot(game_->NextFrameNumber()));
    } catch (const std::exception& error) {
        StopOnFrameError(error.what());
    }
}

void TfVeldtrunner::StopOnFrameError(const std::string& message) {
    // A failing frame would fail again on every tick: stop the clock and say why, once.
    game_->GLCadencer1().SetEnabled(false);
    frameTicker_->stop();
    // An automated run waiting for painted frames would wait for ever.
    if (frameLimit_) QTimer::singleShot(0, this, [this] { close(); });
    if (frameErrorShown_) return;
    frameErrorShown_ = true;
    services_.ErrorBox->ShowError(message);
}

bool TfVeldtrunner::FrameClockRunning() const { return game_->GLCadencer1().Enabled(); }

void TfVeldtrunner::Close() { close(); }

void TfVeldtrunner::RequestRepaint() { GLViewer1->RequestRepaint(); }

void TfVeldtrunner::RepaintNow() { GLViewer1->RepaintNow(); }

void TfVeldtrunner::ViewpointSelected(TViewpoint viewpoint) {
    const bool firstPerson = viewpoint == TViewpoint::FirstPerson;
    SetBold(Label4, firstPerson);
    SetBold(Label3, !firstPerson);
    if (workshop_) workshop_->ViewpointSelected(viewpoint);
}

void TfVeldtrunner::MouseLookSelected(bool on) { CBMouseLook->setChecked(on); }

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
    if (!game_->FirstActivation()) return;
    activated_ = true;
    game_->FormActivate();
    if (services_.FixedFrameTime) frameTicker_->start();
}

void TfVeldtrunner::UpdateCaptionOnFrameTime() {
    // Once a second of frame-clock time: the frames of that second over its length.
    const TGLCadencer& cadencer = game_->GLCadencer1();
    const double elapsed = cadencer.CurrentTime() - captionStartTime_;
    if (elapsed < 1.0) return;
    const long long ticks = cadencer.TicksDone();
    setWindowTitle(QString::asprintf("%.2f FPS", static_cast<double>(ticks - captionStartTicks_) / elapsed));
    captionStartTime_ = cadencer.CurrentTime();
    captionStartTicks_ = ticks;
}

void TfVeldtrunner::Timer1Timer(QObject* /*sender*/) {
    setWindowTitle(QString::asprintf("%.2f FPS", static_cast<double>(GLViewer1->FrameRate())));
    GLViewer1->ResetFrameRate();
}

void TfVeldtrunner::LandscapeBuildEnded() {
    const std::optional<TLandscapeBuildOutcome> outcome = game_->FinishLandscapeBuild();
    if (!outcome) return;
    // A start-up that failed at its landscape says so on standard error too,
    // as one that waited for it does (main), for automated runs.
    if (!outcome->Shown && StartupError())
        std::fprintf(stderr, "veldtrunner: %s\n", PrintableText(*StartupError()).c_str());
    if (workshop_) workshop_->LandscapeBuildEnded(*outcome);
}

void TfVeldtrunner::FramePainted() {
    // Frames count from the first activation on, which completes the start-up
    // (it scatters the mushrooms, once the landscape they stand on is shown);
    // with a fixed frame time ShowFixedFrame counts them.
    if (services_.FixedFrameTime || !activated_ || game_->AwaitingLandscape()) return;
    ++framesShown_;
    if (!frameLimit_) return;
    if (framesShown_ == *frameLimit_) QTimer::singleShot(0, this, [this] { close(); });
    else if (!FrameClockRunning())
        GLViewer1->RequestRepaint();  // without the frame loop nothing else would paint the counted frames
}
