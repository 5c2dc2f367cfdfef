#include "support/TFakeClock.h"
#include "support/TTestUiThread.h"

#include <gtest/gtest.h>

#include <thread>

using namespace cv;

TEST(FakeClock, FiresTimersAtTheirMomentsInOrder) {
    test::TFakeClock clock;
    auto fast = clock.CreateTimer();
    auto slow = clock.CreateTimer();
    std::vector<std::string> fired;
    fast->SetInterval(100);
    fast->SetOnTimer([&] { fired.push_back("fast@" + std::to_string(clock.TickCount())); });
    slow->SetInterval(250);
    slow->SetOnTimer([&] {
        fired.push_back("slow@" + std::to_string(clock.TickCount()));
        fast->SetEnabled(false);
    });
    const auto start = clock.TickCount();
    fast->SetEnabled(true);
    slow->SetEnabled(true);
    clock.Advance(400);
    const auto at = [&](int ms) { return std::to_string(start + ms); };
    EXPECT_EQ(fired, (std::vector<std::string>{"fast@" + at(100), "fast@" + at(200), "slow@" + at(250)}));
    EXPECT_EQ(clock.TickCount(), start + 400);
}

TEST(TestUiThread, RunsWorkerHandOversOnTheTestThreadAndRethrows) {
    test::TTestUiThread ui;
    std::thread::id ranOn;
    bool caught = false;
    std::thread worker([&] {
        ui.InvokeBlocking([&] { ranOn = std::this_thread::get_id(); });
        try {
            ui.InvokeBlocking([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    EXPECT_TRUE(ui.RunUntil([&] { return caught; }));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}
