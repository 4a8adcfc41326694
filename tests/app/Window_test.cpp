// The window on a real X server (run under xvfb-run, without a window manager):
// it opens, gets activated, and its first activation paints the view once.

#include "AppTestSupport.h"

#include "app/GLViewer.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(WindowTest, FirstActivationHappensOnABareXServer) {
    FirstActivation = true;
    TTestWindow test;
    test.window->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FirstActivation; }, 20000)) << "the window was never activated";
    EXPECT_TRUE(test.window->isActiveWindow());
    EXPECT_GE(test.window->GLViewer1->FramesPainted(), 1);
}

TEST(WindowTest, OnlyTheFirstActivationPaintsAndOnlyOnce) {
    TTestWindow test;
    test.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(test.window.get()));
    TGLViewer& view = *test.window->GLViewer1;

    FirstActivation = true;
    const int before = view.FramesPainted();
    test.window->FormActivate(test.window.get());
    EXPECT_EQ(view.FramesPainted(), before + 1) << "the first activation paints synchronously";
    EXPECT_FALSE(FirstActivation);

    test.window->FormActivate(test.window.get());
    EXPECT_EQ(view.FramesPainted(), before + 1) << "a later activation does nothing";
}

TEST(WindowTest, TheViewShowsTheSkyColour) {
    TTestWindow test;
    test.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(test.window.get()));
    const QImage view = test.window->GLViewer1->Screenshot();
    ASSERT_EQ(view.size(), QSize(482, 281));
    EXPECT_EQ(view.pixel(0, 0) & 0xFFFFFF, qRgb(166, 202, 240) & 0xFFFFFF);
    EXPECT_EQ(view.pixel(481, 280) & 0xFFFFFF, qRgb(166, 202, 240) & 0xFFFFFF);
}
