// The Qt timer behind the update search's schedule: an interval of 0 never fires.
#include "ui/TQtRuntime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace cv;

namespace {

TEST(QtTimerTest, IntervalZeroNeverFiresAndANewIntervalRunsAgain) {
    // A QCoreApplication is created only when none exists, so the test also runs in a binary where
    // another test already made one. The unique_ptr destroys it when the test ends.
    int argc = 1;
    char name[] = "cv_search_ui_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    TQtTimer timer;
    int fired = 0;
    timer.SetOnTimer([&] { ++fired; });
    timer.SetInterval(0);
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    // Fifty turns of the event loop give the interval-0 timer every chance to fire, and the count
    // must still be 0.
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(fired, 0);

    // A new interval on the still enabled timer makes it fire, within 10 seconds.
    timer.SetInterval(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 10'000));
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Enabled());
}

} // namespace
