// The window as start-up leaves it: its declared controls and scene, the
// view chosen at start-up, the frame-rate caption.

#include "AppTestSupport.h"

#include "app/GLViewer.h"
#include "app/Workshop.h"
#include "base/Random.h"
#include "landscape/GLRandomHDS.h"
#include "scene/GLCadencer.h"
#include "scene/GLMaterial.h"
#include "scene/GLNavigator.h"
#include "scene/GLSceneObject.h"
#include "scene/GLWorld.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QRegularExpression>
#include <QTimer>

TEST(WindowStartupTest, ControlsStandWhereTheWindowDeclaresThem) {
    TTestWindow test;
    TfVeldtrunner& w = *test.window;
    // The window is never shown here, so its layout has to be run by hand before positions and
    // sizes mean anything.
    w.layout()->activate();

    EXPECT_EQ(w.windowTitle(), "fVeldtrunner");
    EXPECT_EQ(w.pos(), QPoint(233, 191));
    // The menu bar above and the status bar below come on top of the window as designed.
    const QRect client = w.ClientArea();
    // QRect::bottom() is the last row inside the rectangle, so the client area starts one pixel
    // below it.
    EXPECT_EQ(client.top(), w.Workshop().Menus().Bar->geometry().bottom() + 1);
    EXPECT_EQ(w.height(), client.height() + w.Workshop().Menus().Bar->height() + w.Workshop().StatusBar().height());
    EXPECT_EQ(w.Panel1->geometry(), QRect(0, client.top(), w.width(), 41));
    EXPECT_EQ(w.Panel1->frameShadow(), QFrame::Sunken);
    // The fonts here need no wider window than the design's: the view keeps its size.
    EXPECT_EQ(client.size(), QSize(482, 322));
    // The view takes what the strip leaves: 322 - 41 = 281 pixels of height.
    EXPECT_EQ(w.GLViewer1->geometry(), QRect(0, client.top() + 41, 482, 281));

    // Declared places; a control may stand further right when the one before
    // it on its row needs more room than the design font did.
    const struct {
        QWidget* control;
        QRect declared;
        QString caption;
        bool firstOnItsRow;
        bool switchesWeight;  // bold in one view, regular in the other
    } controls[] = {
        {w.Label1, {8, 6, 265, 13}, "Move with arrow keys, strafe with CTRL, run with SHIFT", true, false},
        {w.Label3, {8, 22, 75, 13}, "F7 Third Person", true, true},
        {w.Label4, {96, 22, 86, 13}, "F8 First Person", false, true},
        {w.CBMouseLook, {192, 20, 97, 17}, "Mouse Look", false, false},
    };
    // The control handled just before. It is null for the first entry, which is marked first on
    // its row and so never reads it; the order of the list therefore matters.
    const QWidget* before = nullptr;
    for (const auto& c : controls) {
        SCOPED_TRACE(c.caption.toStdString());
        const QRect placed = c.control->geometry();
        EXPECT_EQ(c.control->parentWidget(), w.Panel1);
        EXPECT_EQ(c.control->font().family(), "MS Sans Serif");
        EXPECT_EQ(c.control->font().pixelSize(), 11);
        EXPECT_EQ(placed.top(), c.declared.top());
        // A control that follows another needs a gap of at least 10 pixels. If Label3 keeps its
        // declared room, its right() is 8 + 75 - 1 = 82, so Label4 may start at 93 or later; its
        // declared place is 96.
        if (c.firstOnItsRow) EXPECT_EQ(placed.left(), c.declared.left());
        else EXPECT_GE(placed.left(), before->geometry().right() + 1 + 10);  // in order, with a gap
        EXPECT_GE(placed.width(), c.declared.width());
        EXPECT_GE(placed.height(), c.declared.height());
        // Leaves a margin on the right of the strip, like the 8 pixels at its left.
        EXPECT_LE(placed.right(), w.Panel1->width() - 8);
        // The cast gives null for the check box, which is then measured by its size hint, since
        // its box takes room besides the caption.
        if (const auto* label = qobject_cast<const QLabel*>(c.control)) {
            EXPECT_EQ(label->text(), c.caption);
            // A label that switches weight shows its whole caption in either.
            for (const bool bold : {false, true}) {
                // A copy of the font is switched to bold and back, so both weights are measured
                // without changing the label. Room for just the current weight would cut the
                // caption off when the view changes.
                QFont font = label->font();
                if (c.switchesWeight) font.setBold(bold);
                EXPECT_GE(placed.width(), QFontMetrics(font).horizontalAdvance(c.caption)) << "bold " << bold;
                EXPECT_GE(placed.height(), QFontMetrics(font).height()) << "bold " << bold;
            }
        } else {
            EXPECT_EQ(w.CBMouseLook->text(), c.caption);
            EXPECT_GE(placed.width(), c.control->sizeHint().width());
        }
        before = c.control;
    }
    EXPECT_FALSE(w.CBMouseLook->isChecked());
}

TEST(WindowStartupTest, StartupSelectsTheThirdPersonViewAndStartsTheFrameLoop) {
    TTestWindow test(true);
    TfVeldtrunner& w = *test.window;
    // The labels' declared fonts say the opposite.
    EXPECT_TRUE(w.Label3->font().bold());
    EXPECT_FALSE(w.Label4->font().bold());
    // Compares addresses: the viewer must use the game's own camera object, not one set up like
    // it.
    EXPECT_EQ(w.GLViewer1->Camera(), &w.Game().camThirdPerson());
    EXPECT_FLOAT_EQ(w.Game().camThirdPerson().DepthOfView(), 100);
    EXPECT_FLOAT_EQ(w.Game().camFirstPerson().DepthOfView(), 100);
    // Fog begins halfway to the cameras' depth of view and is complete at 100, where they stop
    // drawing, so the ground fades out instead of ending in a visible edge.
    EXPECT_FLOAT_EQ(w.GLViewer1->Buffer().FogStart(), 50);
    EXPECT_FLOAT_EQ(w.GLViewer1->Buffer().FogEnd(), 100);
    EXPECT_TRUE(w.FrameClockRunning());
    EXPECT_TRUE(w.Game().GLCadencer1().Enabled());
    EXPECT_EQ(w.Game().GLCadencer1().SleepLength(), 0);
}

TEST(WindowStartupTest, SceneTreeHoldsTheAnchorAndItsCameras) {
    TTestWindow test;
    TfVeldtrunner& w = *test.window;
    EXPECT_EQ(w.Game().DummyCube2().Parent(), &w.Game().dcTerrain());
    EXPECT_EQ(w.Game().dcMushroom().Parent(), &w.Game().dcTerrain());
    // The order of the children counts as well as their parent: the mushrooms must come before the
    // anchor.
    EXPECT_LT(w.Game().dcTerrain().IndexOfChild(&w.Game().dcMushroom()),
              w.Game().dcTerrain().IndexOfChild(&w.Game().DummyCube2()));
    EXPECT_EQ(w.Game().camFirstPerson().Parent(), &w.Game().DummyCube2());
    EXPECT_EQ(w.Game().dcCamera3rd().Parent(), &w.Game().DummyCube2());
    EXPECT_EQ(w.Game().camThirdPerson().Parent(), &w.Game().dcCamera3rd());
    EXPECT_EQ(w.Game().camThirdPerson().TargetObject(), &w.Game().DummyCube2());
    EXPECT_FLOAT_EQ(w.Game().camThirdPerson().FocalLength(), 100);
    EXPECT_FLOAT_EQ(w.Game().camFirstPerson().FocalLength(), 100);
    EXPECT_EQ(w.Game().GLNavigator1().MovingObject(), &w.Game().DummyCube2());
    EXPECT_TRUE(w.Game().GLNavigator1().UseVirtualUp());

    // World positions add up along the tree: with the anchor at height 1, the first-person camera
    // at 1.5 sits 0.5 above it.
    EXPECT_EQ(w.Game().DummyCube2().WorldPosition(), PointMake(0, 1, 0));
    EXPECT_EQ(w.Game().camFirstPerson().WorldPosition(), PointMake(0, 1.5f, 0));
    EXPECT_EQ(w.Game().camThirdPerson().WorldPosition(), PointMake(0, 3, -10));
    // The fourth component is 0, so this is a direction, straight down, and not a point in the
    // scene.
    EXPECT_EQ(w.Game().GLLightSource2().GLPosition(), VectorMake(0, -1, 0, 0));
}

TEST(WindowStartupTest, CaptionShowsTheFrameRateFromTheFirstTimerTickOn) {
    TTestWindow test;
    TfVeldtrunner& w = *test.window;
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 1000);
    EXPECT_EQ(w.windowTitle(), "fVeldtrunner");

    // The handler is called directly, which spares the test a wait of one second for the timer.
    w.Timer1Timer(w.Timer1);
    // The rate depends on the machine, so only its form is checked: digits, a point, two decimals
    // and the unit, as in "0.00 FPS".
    const QRegularExpression frameRate(QStringLiteral("^[0-9]+\\.[0-9]{2} FPS$"));
    EXPECT_TRUE(frameRate.match(w.windowTitle()).hasMatch()) << w.windowTitle().toStdString();
}

TEST(WindowStartupTest, LandCoverBuildsTheSameLandscapeWithAMaterialPerTile) {
    TTestWindow plain(true);
    // The second argument turns land cover on; everything else is the same for both windows, so
    // differences come from it alone.
    TTestWindow covered(true, true);
    const tGLFractalHDS& plainLand = *plain.window->Game().Landscape();
    const tGLFractalHDS& coveredLand = *covered.window->Game().Landscape();
    EXPECT_TRUE(covered.errors.messages.empty());
    EXPECT_FALSE(plainLand.Settings().LandCover);
    EXPECT_TRUE(coveredLand.Settings().LandCover);
    // Land cover may change only the materials; the relief must stay equal height for height.
    EXPECT_EQ(coveredLand.Maps().HeightMap, plainLand.Maps().HeightMap);

    EXPECT_EQ(plain.window->Game().GLMaterialLibrary1().Count(), 1);
    TGLMaterialLibrary& library = covered.window->Game().GLMaterialLibrary1();
    // The one material of the plain window stays, and 4 x 4 tiles add 16 more.
    EXPECT_EQ(library.Count(), 1 + 16);
    EXPECT_NE(library.LibMaterialByName("Sorn"), nullptr);
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            // A tile's material is named after the landscape with the two tile indices appended,
            // from 00 to 33.
            const std::string name = coveredLand.Name() + std::to_string(a) + std::to_string(b);
            TGLLibMaterial* material = library.LibMaterialByName(name);
            // The pointer is used on the next line, so a missing name has to end the test here.
            ASSERT_NE(material, nullptr) << name;
            EXPECT_EQ(material->Material().Texture().Image().Width(), 128);
        }
    }
}

TEST(WindowStartupTest, AStartupFailureIsShownAndTheWindowOpensWithTheFrameClockOff) {
    TTestWindow test(false);
    TfVeldtrunner& w = *test.window;
    // Exactly one message is expected, and the assertion also protects the access to element 0
    // below.
    ASSERT_EQ(test.errors.messages.size(), 1u);
    EXPECT_NE(test.errors.messages[0].find("nature073-Terre+Herbe.jpg"), std::string::npos) << test.errors.messages[0];
    // The window keeps the same text that was shown, so a report made later gives the same reason.
    EXPECT_EQ(w.StartupError(), test.errors.messages[0]);
    EXPECT_FALSE(w.FrameClockRunning());
    // The caption timer is independent of the frame clock and runs even after a failed start.
    EXPECT_TRUE(w.Timer1->isActive());

    w.show();
    EXPECT_TRUE(w.isVisible());
}
