// The updater's date-time: days since 30 December 1899 00:00 local time, the fraction being the
// time of day. The store writes it as an 8-byte little-endian double, so it stays a plain double.
#pragma once

#include <cstdint>
#include <string>

namespace cv {

struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

class TDateTime {
public:
    // The days of 1 January 0001 and of 31 December 9999, the range the type covers.
    static constexpr double MinDays = -693593.0;
    static constexpr double MaxDays = 2958466.0;

    constexpr TDateTime() = default;
    // A value that is not finite or lies outside the range becomes 0: such values come from damaged
    // stores, and converting them to milliseconds would overflow.
    constexpr explicit TDateTime(double days) : FValue(days >= MinDays && days < MaxDays ? days : 0.0) {}

    constexpr double Value() const { return FValue; }

    // Throws std::invalid_argument for a date or time that does not exist.
    // The system's local time now (not the clock service: the log needs a time before services exist).
    static TDateTime LocalNow();
    static TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                            int millisecond = 0);
    TDateTimeParts Decode() const;

    // Milliseconds between two points in time (b - a), rounded to the nearest millisecond.
    static std::int64_t MillisecondsBetween(TDateTime a, TDateTime b);
    TDateTime AddMilliseconds(std::int64_t ms) const;

    // "YYYY-MM-DD HH:NN:SS.ZZZ"
    std::string ToString() const;

    friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.FValue == b.FValue; }
    friend constexpr auto operator<=>(TDateTime a, TDateTime b) { return a.FValue <=> b.FValue; }

private:
    double FValue = 0.0;
};

// 1 January 1970 00:00, the answer of a date-time read that finds nothing usable.
inline constexpr TDateTime UnixEpochDateTime{25569.0};

} // namespace cv
