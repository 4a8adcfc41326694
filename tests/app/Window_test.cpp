// The window on a real X server (run under xvfb-run, without a window manager):
// it opens, gets activated, and its first activation paints the view once.

#include "AppTestSupport.h"

#include "app/GLViewer.h"
#include "app/RunReport.h"
#include "terrain/GLTerrainRenderer.h"

#include "scene/GLCadencer.h"

#include <gtest/gtest.h>
#include <QEvent>
#include <QFrame>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace {

// Keeps the window system's activations from a window, so that a test can activate it by hand.
class TActivationBlocker : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::WindowActivate; }
};

}  // namespace

TEST(WindowTest, FirstActivationHappensOnABareXServer) {
    TTestWindow test;
    EXPECT_TRUE(test.window->Game().FirstActivation());
    test.window->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !test.window->Game().FirstActivation(); }, 20000))
        << "the window was never activated";
    EXPECT_TRUE(test.window->isActiveWindow());
    EXPECT_GE(test.window->GLViewer1->FramesPainted(), 1);
}

TEST(WindowTest, OnlyTheFirstActivationPaintsAndOnlyOnce) {
    TTestWindow test;
    TActivationBlocker blocker;
    test.window->installEventFilter(&blocker);
    test.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(test.window.get()));
    TGLViewer& view = *test.window->GLViewer1;

    ASSERT_TRUE(test.window->Game().FirstActivation());
    const int before = view.FramesPainted();
    test.window->FormActivate(test.window.get());
    EXPECT_EQ(view.FramesPainted(), before + 1) << "the first activation paints synchronously";
    EXPECT_FALSE(test.window->Game().FirstActivation());

    test.window->FormActivate(test.window.get());
    EXPECT_EQ(view.FramesPainted(), before + 1) << "a later activation does nothing";
}

TEST(WindowTest, WithoutGroundTheViewShowsTheSkyColour) {
    TTestWindow test;
    test.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(test.window.get()));
    const QImage view = test.window->GLViewer1->Screenshot();
    ASSERT_EQ(view.size(), QSize(482, 281));
    EXPECT_EQ(view.pixel(0, 0) & 0xFFFFFF, qRgb(166, 202, 240) & 0xFFFFFF);
    EXPECT_EQ(view.pixel(481, 280) & 0xFFFFFF, qRgb(166, 202, 240) & 0xFFFFFF);
}

TEST(WindowTest, TheViewsFramesReachTheScreenBesideTheToolStrip) {
    TTestWindow test;
    test.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(test.window.get()));
    // What the X server shows in the window, the view's own window included.
    QImage shown;
    const QRect view = test.window->GLViewer1->geometry();
    const QRgb sky = qRgb(166, 202, 240) & 0xFFFFFF;
    const bool skyShown = QTest::qWaitFor(
        [&] {
            test.window->GLViewer1->RepaintNow();
            shown = test.window->screen()->grabWindow(test.window->winId()).toImage();
            return !shown.isNull() && (shown.pixel(view.center()) & 0xFFFFFF) == sky;
        },
        20000);
    ASSERT_TRUE(skyShown) << "the view's frame never reached the screen";
    EXPECT_EQ(shown.pixel(view.topLeft()) & 0xFFFFFF, sky);
    EXPECT_EQ(shown.pixel(view.bottomRight()) & 0xFFFFFF, sky);
    // The tool strip above is drawn by the widgets, not by the view.
    EXPECT_NE(shown.pixel(test.window->Panel1->geometry().center()) & 0xFFFFFF, sky);
}

TEST(WindowTest, TheFirstActivationPaintMakesTheTerrainFetchItsTiles) {
    TTestWindow test(true);
    ASSERT_FALSE(test.window->StartupError().has_value()) << *test.window->StartupError();
    // Activation is driven by hand here: the frame clock must not paint first.
    test.window->Game().GLCadencer1().SetEnabled(false);
    TActivationBlocker blocker;
    test.window->installEventFilter(&blocker);
    test.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(test.window.get()));
    test.window->Game().GLTerrainRenderer1().ReleaseAllTiles();
    ASSERT_EQ(test.window->Game().GLTerrainRenderer1().HeldTileCount(), 0);

    ASSERT_TRUE(test.window->Game().FirstActivation());
    test.window->FormActivate(test.window.get());
    EXPECT_GT(test.window->Game().GLTerrainRenderer1().HeldTileCount(), 0);
    EXPECT_GT(test.window->Game().GLTerrainRenderer1().TrianglesDrawn(), 0);
}

TEST(WindowTest, TheReportedTriangleCountIsTheLastFramesAndFollowsTheQualityDistance) {
    TTestWindow test(true);
    ASSERT_FALSE(test.window->StartupError().has_value()) << *test.window->StartupError();
    test.window->Game().GLCadencer1().SetEnabled(false);
    test.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(test.window.get()));
    TGLViewer& view = *test.window->GLViewer1;
    TGLTerrainRenderer& terrain = test.window->Game().GLTerrainRenderer1();
    const auto reported = [&] {
        return BuildRunReport(*test.window, view.FramesPainted())["terrain"]["triangles_drawn"].get<int>();
    };

    // Set after the start-up, the quality distance changes the very next frame.
    view.RepaintNow();
    const int detailed = terrain.TrianglesDrawn();
    ASSERT_GT(detailed, 0);
    terrain.SetQualityDistance(0);
    view.RepaintNow();
    const int coarse = terrain.TrianglesDrawn();
    EXPECT_LT(coarse, detailed);
    EXPECT_EQ(reported(), coarse);
    terrain.SetQualityDistance(100);
    view.RepaintNow();
    EXPECT_EQ(reported(), detailed);

    // A frame that does not draw the terrain reports no triangles, not the frame before it.
    terrain.SetVisible(false);
    view.RepaintNow();
    EXPECT_EQ(terrain.TrianglesDrawn(), 0);
    EXPECT_EQ(reported(), 0);
    terrain.SetVisible(true);
    view.RepaintNow();
    EXPECT_EQ(reported(), detailed);
}
