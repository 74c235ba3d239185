#include "platform/ui/FirstPaintReport.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(FirstPaint, DeferredWorkRunsOnceAfterTheFirstWindowIsPaintedAndLateWorkRunsAtOnce) {
    int early = 0, late = 0;
    uip::afterFirstPaint([&] { ++early; });
    QCoreApplication::processEvents();
    // CTest runs each test in a process of its own; a whole run may have painted before.
    if (early == 1) GTEST_SKIP() << "an earlier test of this process painted the first window";

    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return early == 1; }, uitest::kStateWaitMs));
    window.repaint();
    uip::afterFirstPaint([&] { ++late; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return late == 1; }, uitest::kStateWaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(early, 1);
}
