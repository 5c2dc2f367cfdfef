#include "core/uDateTime.h"

#include <cmath>

#include <gtest/gtest.h>

using cv::TDateTime;

TEST(DateTime, EncodesDaysSinceDecember30th1899) {
    EXPECT_EQ(TDateTime::Encode(1899, 12, 30).Value(), 0.0);
    EXPECT_EQ(TDateTime::Encode(1970, 1, 1).Value(), 25569.0);
    EXPECT_EQ(TDateTime::Encode(1970, 1, 1), cv::UnixEpochDateTime);
    EXPECT_DOUBLE_EQ(TDateTime::Encode(2012, 2, 2, 12, 0).Value(), 40941.5);
    EXPECT_EQ(TDateTime::Encode(1899, 12, 29).Value(), -1.0);
    EXPECT_THROW(TDateTime::Encode(2023, 2, 29), std::invalid_argument);
}

TEST(DateTime, DecodeRoundTripsToTheMillisecond) {
    const TDateTime t = TDateTime::Encode(2012, 2, 2, 10, 39, 5, 42);
    EXPECT_EQ(t.ToString(), "2012-02-02 10:39:05.042");
    const auto parts = t.Decode();
    EXPECT_EQ(parts.Year, 2012);
    EXPECT_EQ(parts.Millisecond, 42);
}

TEST(DateTime, ArithmeticCrossesMidnightAndMonths) {
    const TDateTime t = TDateTime::Encode(2026, 1, 31, 23, 59, 59, 500);
    EXPECT_EQ(t.AddMilliseconds(1000).ToString(), "2026-02-01 00:00:00.500");
    EXPECT_EQ(TDateTime::MillisecondsBetween(t, t.AddMilliseconds(86'400'000LL * 3)), 86'400'000LL * 3);
}

// A stored date-time may be any 8 bytes: whatever does not name a day between the years 1 and 9999
// reads as the type's zero, so that no later arithmetic on it can overflow.
TEST(DateTime, NonFiniteOrOutOfRangeValuesBecomeZero) {
    const double unusable[] = {std::nan(""), -std::nan(""), HUGE_VAL,  -HUGE_VAL, 1e300,
                               -1e300,       2958466.0,     -693594.0, 1e15};
    const TDateTime now = TDateTime::Encode(2026, 3, 1, 12);
    for (double days : unusable) {
        const TDateTime t(days);
        EXPECT_EQ(t.Value(), 0.0) << days;
        EXPECT_EQ(t.ToString(), "1899-12-30 00:00:00.000") << days;
        EXPECT_EQ(TDateTime::MillisecondsBetween(t, now), TDateTime::MillisecondsBetween(TDateTime(), now))
            << days;
        EXPECT_EQ(t.AddMilliseconds(86'400'000), TDateTime(1.0)) << days;
    }
    // The ends of the range stay as they are.
    EXPECT_EQ(TDateTime::Encode(1, 1, 1).Value(), -693593.0);
    EXPECT_EQ(TDateTime(-693593.0).ToString(), "0001-01-01 00:00:00.000");
    EXPECT_EQ(TDateTime::Encode(9999, 12, 31, 23, 59, 59, 999).ToString(), "9999-12-31 23:59:59.999");
}
