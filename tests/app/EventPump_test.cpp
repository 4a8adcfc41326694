/*
 * Pins down when a pump lets Qt handle pending events, on every 64th call and only once its
 * interval has passed, using a zero-delay timer as the event.
 */
#include "AppTestSupport.h"

#include "app/EventPump.h"

#include <gtest/gtest.h>
#include <QTimer>

TEST(EventPumpTest, PendingEventsRunOnlyEverySixtyFourthCall) {
    TestApplication();
    TEventPump pump(std::chrono::milliseconds(0));
    int handled = 0;
    QTimer::singleShot(0, [&handled] { ++handled; });
    for (int i = 0; i < 63; ++i) pump();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(pump.EventRuns(), 0);
    pump();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(pump.EventRuns(), 1);
}

TEST(EventPumpTest, EventsWaitForTheInterval) {
    TestApplication();
    TEventPump pump(std::chrono::hours(1));
    int handled = 0;
    QTimer::singleShot(0, [&handled] { ++handled; });
    // 1000 calls pass 15 multiples of 64, so only the one-hour interval holds the timer back.
    for (int i = 0; i < 1000; ++i) pump();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(pump.EventRuns(), 0);
    QCoreApplication::processEvents();  // leave nothing pending for later tests
}
