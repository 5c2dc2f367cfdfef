// When the update search checks: the schedule table, the ten-second and two-minute rules, the retry
// after a failed check, and SetActive. The fake clock moves time; nothing sleeps.
#include "support/TSearchFixture.h"

#include "core/uUReg.h"

#include <gmock/gmock.h>

using namespace cv;
using namespace cv::test;
using ::testing::Contains;

namespace {

// Millisecond units, matching NextCheckInterval's result and FClock.Advance.
constexpr std::int64_t Minute = 60'000;
constexpr std::int64_t Hour = 60 * Minute;
constexpr std::int64_t Day = 24 * Hour;
// Marker for "no check yet". LastCheckAgo turns it into a zero TDateTime, which the cases treat as
// a first run.
constexpr std::int64_t Never = -1;

// Tests of the check schedule, driven through the fixture's fake clock. FStarted and FFinished
// count the checks that began and ended.
class ScheduleTest : public TSearchFixture {
protected:
    // The checks these tests start end at once: the machine has no connection.
    void SetUp() override {
        // Base setup runs first, so the FSystem it prepares exists before Connected is overridden.
        TSearchFixture::SetUp();
        FSystem.Connected = false;
    }
    void LastCheckAgo(std::int64_t ms) {
        // For example, LastCheckAgo(Hour) stores now minus 3,600,000 ms.
        Config().lastupdatecheck = ms == Never ? TDateTime(0) : FClock.Now().AddMilliseconds(-ms);
    }
    // The first timer the fake clock holds. at() throws std::out_of_range if none has been created
    // yet.
    ITimer& Timer() { return *FClock.Timers().at(0); }
};

// Reading the table: interval 0, 1 and 2 wait 1, 3 and 7 days, or 1, 3 and 7 hours in testmode.
// The wait is the period minus the time since the last check. For example, daily with the last
// check an hour ago gives 24h - 1h = 23h. A check that is due, a first run, or an out-of-range
// interval waits 10,000 ms. An uptime under 120,000 ms gives 120,000 instead; at exactly 120,000
// the normal wait applies.
TEST_F(ScheduleTest, NextCheckIntervalFollowsTheScheduleTable) {
    struct TCase {
        const char* What;
        std::uint8_t Interval;
        bool Testmode;
        std::int64_t SinceLastCheck;
        std::uint64_t Uptime;
        std::uint32_t Expected;
    };
    const TCase cases[] = {
        {"first run", 1, false, Never, 3'600'000, 10'000},
        {"first run, machine up less than two minutes", 1, false, Never, 60'000, 120'000},
        {"every three days, last three days minus one hour ago", 1, false, 3 * Day - Hour, 3'600'000,
         3'600'000},
        {"daily, last one hour ago", 0, false, Hour, 3'600'000, 23 * Hour},
        {"daily, last exactly one day ago", 0, false, Day, 3'600'000, 10'000},
        {"weekly, last six days ago", 2, false, 6 * Day, 3'600'000, Day},
        {"weekly, last a month ago", 2, false, 30 * Day, 3'600'000, 10'000},
        {"testmode hourly, last half an hour ago", 0, true, 30 * Minute, 3'600'000, 30 * Minute},
        {"testmode three hours, last four hours ago", 1, true, 4 * Hour, 3'600'000, 10'000},
        {"testmode seven hours, last one hour ago", 2, true, Hour, 3'600'000, 6 * Hour},
        {"out of range, last a minute ago", 7, false, Minute, 3'600'000, 10'000},
        {"due later, machine up just under two minutes", 1, false, Hour, 119'999, 120'000},
        {"due later, machine up two minutes", 1, false, 3 * Day - Hour, 120'000, 3'600'000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Every input is set in each case, so nothing carries over from the previous case.
        Config().updatecheckinterval = c.Interval;
        Config().testmode = c.Testmode;
        LastCheckAgo(c.SinceLastCheck);
        FClock.SetTickCount(c.Uptime);
        EXPECT_EQ(Search().NextCheckInterval(), c.Expected);
    }
}

TEST_F(ScheduleTest, LogsWhenTheNextCheckIsDue) {
    // The fake clock stands at 1 December 2026, 09:00:00.
    Search().NextCheckInterval();
    Config().updatecheckinterval = 0;
    LastCheckAgo(Hour);
    Search().NextCheckInterval();
    EXPECT_EQ(FLog.Lines("DEBUG"),
              (std::vector<std::string>{"Performing next check at 01.12.2026 09:00:10.",
                                        "Performing next check at 02.12.2026 08:00:00."}));
}

// Activation arms the first check 10,000 ms out. At 9,999 nothing has started, and the next
// millisecond starts it.
TEST_F(ScheduleTest, FirstCheckStartsTenSecondsAfterActivation) {
    Search().SetActive(true);
    FClock.Advance(9'999);
    EXPECT_EQ(FStarted, 0);
    FClock.Advance(1);
    EXPECT_EQ(FStarted, 1);
}

// With a tick count of 30,000 the first check waits a full 120,000 ms from activation. The uptime
// already passed is not subtracted.
TEST_F(ScheduleTest, FirstCheckWaitsTwoMinutesAfterMachineStart) {
    FClock.SetTickCount(30'000);
    Search().SetActive(true);
    FClock.Advance(119'999);
    EXPECT_EQ(FStarted, 0);
    FClock.Advance(1);
    EXPECT_EQ(FStarted, 1);
}

TEST_F(ScheduleTest, AutomaticChecksOffNeverFireButCheckNowWorks) {
    Config().automaticupdate = false;
    // 0 is the interval that never fires, so 30 simulated days pass without a check.
    EXPECT_EQ(Search().NextCheckInterval(), 0u);
    EXPECT_THAT(FLog.Lines("DEBUG"), Contains("Automatic update checks are disabled."));
    Search().SetActive(true);
    FClock.Advance(30 * Day);
    EXPECT_EQ(FStarted, 0);

    // With no connection the check fails inside CheckNow, so it has started and finished before
    // the call returns.
    Search().CheckNow();
    EXPECT_EQ(FStarted, 1);
    EXPECT_EQ(FFinished, 1);
    // Re-armed after the check, but with nothing to wait for.
    FClock.Advance(30 * Day);
    EXPECT_EQ(FStarted, 1);
}

// A failed check must still record its time and arm the timer with the retry interval: 45 minutes,
// or 2,700,000 ms. The expected warning and error texts are compared exactly as written, spacing
// included.
TEST_F(ScheduleTest, NoConnectionFailsAtOnceAndRetriesAfterTheRetryInterval) {
    FSystem.Connected = false;
    Config().retryinterval = 45;
    Search().SetActive(true);
    FClock.Advance(10'000);
    EXPECT_EQ(FStarted, 1);
    EXPECT_EQ(FFinished, 1);
    EXPECT_FALSE(Search().Busy());
    EXPECT_FALSE(Search().LastCheckSucceeded());
    EXPECT_EQ(Search().LastError(), "Unknown error.");
    EXPECT_TRUE(FFinishedList.empty());
    EXPECT_THAT(FLog.Lines("WARNING"),
                Contains("Don't have no internet connection, update  check delayed for 45 minutes."));
    EXPECT_THAT(FLog.Lines("ERROR"),
                Contains("Error downloading http://127.0.0.1:9/update.xml: download thread not started"));

    // The time of the failed check is stored, in memory and in the store.
    EXPECT_EQ(Config().lastupdatecheck, FClock.Now());
    EXPECT_EQ(TUReg().ReadDateTime("", "lastupdatecheck"), FClock.Now());

    // The retry interval, even within two minutes of machine start.
    EXPECT_EQ(Timer().Interval(), 45 * Minute);
    // Keep the uptime so it can be restored after probing the two-minute rule.
    const std::uint64_t uptime = FClock.TickCount();
    FClock.SetTickCount(1'000);
    // The retry interval wins even at 1,000 ms of uptime, where a normal first check would wait
    // 120,000.
    EXPECT_EQ(Search().NextCheckInterval(), 45 * Minute);
    // Restore the uptime before advancing, so the retry below runs on the real elapsed time.
    FClock.SetTickCount(uptime);
    FClock.Advance(45 * Minute - 1);
    EXPECT_EQ(FStarted, 1);
    FClock.Advance(1);
    EXPECT_EQ(FStarted, 2);
    EXPECT_EQ(FFinished, 2);
}

// An empty server URL fails with its own message. It is a warning only, with no ERROR line.
TEST_F(ScheduleTest, MissingServerFailsWithItsOwnText) {
    FSystem.Connected = true;
    Config().updateserverurl = "";
    Search().CheckNow();
    EXPECT_EQ(FFinished, 1);
    EXPECT_FALSE(Search().LastCheckSucceeded());
    EXPECT_EQ(Search().LastError(), "No update server defined.");
    EXPECT_THAT(FLog.Lines("WARNING"), Contains("No update server defined."));
    EXPECT_TRUE(FLog.Lines("ERROR").empty());
}

// The first check leaves "Unknown error.". The second must clear that before OnStarted fires, so
// the handler sees Busy, an empty error and success. It then ends with its own error.
TEST_F(ScheduleTest, ANewCheckClearsTheLastError) {
    FSystem.Connected = false;
    Search().CheckNow();
    ASSERT_EQ(Search().LastError(), "Unknown error.");
    FSystem.Connected = true;
    Config().updateserverurl = "";
    bool clearedAtStart = false;
    Search().OnStarted = [&](TUpdateSearch& sender) {
        clearedAtStart = sender.Busy() && sender.LastError().empty() && sender.LastCheckSucceeded();
    };
    Search().CheckNow();
    EXPECT_TRUE(clearedAtStart);
    EXPECT_EQ(Search().LastError(), "No update server defined.");
}

// The second activation at 6,000 ms restarts the 10-second count. The check starts at 16,000 ms in
// total, not at 10,000.
TEST_F(ScheduleTest, EveryActivationBeforeTheFirstCheckRestartsTheCount) {
    Search().SetActive(true);
    FClock.Advance(6'000);
    Search().SetActive(true);
    FClock.Advance(6'000);
    EXPECT_EQ(FStarted, 0);
    FClock.Advance(4'000);
    EXPECT_EQ(FStarted, 1);
}

// Once a check has run, activating again keeps the timer's due time. Deactivating disables the
// timer, and reactivating enables it with a 30-minute interval.
TEST_F(ScheduleTest, AfterACheckActivationChangesNothingUntilItIsSwitchedOff) {
    FSystem.Connected = false;
    Search().SetActive(true);
    FClock.Advance(10'000);
    ASSERT_EQ(FStarted, 1);
    const auto dueAt = FClock.Timers().at(0)->DueAt();

    FClock.Advance(60'000);
    Search().SetActive(true);
    EXPECT_EQ(FClock.Timers().at(0)->DueAt(), dueAt);

    Search().SetActive(false);
    EXPECT_FALSE(Timer().Enabled());
    FClock.Advance(Day);
    EXPECT_EQ(FStarted, 1);

    Search().SetActive(true);
    EXPECT_TRUE(Timer().Enabled());
    EXPECT_EQ(Timer().Interval(), 30 * Minute);
}

// CheckNow arms the timer even though SetActive was never called. After 30 minutes a second check
// starts on its own.
TEST_F(ScheduleTest, TheTimerIsArmedAfterEveryCheckEvenWhileInactive) {
    FSystem.Connected = false;
    Search().CheckNow();
    EXPECT_FALSE(Search().Active());
    EXPECT_TRUE(Timer().Enabled());
    FClock.Advance(30 * Minute);
    EXPECT_EQ(FStarted, 2);
}

// A last check in the future yields UINT32_MAX rather than a short wrapped-around wait. A negative
// retry interval yields 0, which never fires.
TEST_F(ScheduleTest, IntervalsOutsideTheTimersRangeAreClamped) {
    // A last check in the far future (a clock that was set back) waits as long as the timer can,
    // instead of wrapping around to a short wait.
    Config().lastupdatecheck = TDateTime::Encode(2030, 1, 1);
    EXPECT_EQ(Search().NextCheckInterval(), UINT32_MAX);
    // A negative retry interval must not turn into a huge unsigned one: it never fires.
    FSystem.Connected = false;
    Config().retryinterval = -5;
    Search().CheckNow();
    EXPECT_EQ(Search().NextCheckInterval(), 0u);
}

} // namespace
