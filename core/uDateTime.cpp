/*
 * Converts between the updater's day-count date-time and calendar parts, whole milliseconds and
 * text. Encode builds the day count through std::chrono. Decode and the millisecond arithmetic go
 * through ToMilliseconds, and AddMilliseconds comes back through FromMilliseconds. Negative values
 * keep one convention throughout: the integer part counts days backwards, while the fraction is
 * still a positive time of day.
 */
#include "core/uDateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace cv {
namespace {

constexpr std::int64_t MsPerDay = 86'400'000;

// Counts days from 30 December 1899, negative before it; for example 1 January 1970 gives 25569. A
// date such as 31 February or month 13 fails ok() and throws.
std::int64_t DaysFromEpoch(int year, int month, int day) {
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    if (!ymd.ok())
        throw std::invalid_argument("invalid date");
    static const sys_days base = sys_days{std::chrono::year{1899} / December / 30};
    return (sys_days{ymd} - base).count();
}

// Splits the value into whole milliseconds since the epoch of the type.
std::int64_t ToMilliseconds(double value) {
    // Negative values count days backwards but their fraction is still the time of day.
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    auto ms = static_cast<std::int64_t>(whole) * MsPerDay;
    // A fraction within half a millisecond of midnight rounds to MsPerDay, so the result moves
    // into the following day's count.
    const auto dayMs = static_cast<std::int64_t>(std::llround(fraction * MsPerDay));
    // For example -1.25 gives -86,400,000 - 21,600,000 = -108,000,000.
    return value < 0 ? ms - dayMs : ms + dayMs;
}

double FromMilliseconds(std::int64_t ms) {
    std::int64_t days = ms / MsPerDay;
    std::int64_t rest = ms % MsPerDay;
    // Division truncates toward zero, so -108,000,000 gives days -1 and rest -21,600,000, flipped
    // to 21,600,000, which returns -1.25 again; the days == 0 case keeps a value under one day
    // negative.
    if (ms < 0 && rest != 0)
        rest = -rest; // day part counts backwards, time of day stays positive
    const double fraction = static_cast<double>(rest) / MsPerDay;
    return days < 0 || (days == 0 && ms < 0) ? static_cast<double>(days) - fraction
                                             : static_cast<double>(days) + fraction;
}

} // namespace

TDateTime TDateTime::Encode(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw std::invalid_argument("invalid time");
    const std::int64_t dayMs = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    const std::int64_t days = DaysFromEpoch(year, month, day);
    const double fraction = static_cast<double>(dayMs) / MsPerDay;
    // For example 1 January 1900 12:00 gives 2 + 0.5 = 2.5, and 29 December 1899 06:00 gives -1 -
    // 0.25 = -1.25.
    return TDateTime(days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction);
}

TDateTimeParts TDateTime::Decode() const {
    using namespace std::chrono;
    const std::int64_t ms = ToMilliseconds(FValue);
    std::int64_t days = ms / MsPerDay;
    std::int64_t dayMs = ms % MsPerDay;
    // A negative value leaves a negative remainder whose magnitude is the time of day, so Hour
    // stays in 0..23 once it is flipped.
    if (dayMs < 0)
        dayMs = -dayMs;
    const sys_days base = sys_days{std::chrono::year{1899} / December / 30};
    const year_month_day ymd{base + std::chrono::days{days}};
    TDateTimeParts parts;
    parts.Year = static_cast<int>(ymd.year());
    parts.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    parts.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    parts.Hour = static_cast<int>(dayMs / 3'600'000);
    parts.Minute = static_cast<int>(dayMs / 60'000 % 60);
    parts.Second = static_cast<int>(dayMs / 1000 % 60);
    parts.Millisecond = static_cast<int>(dayMs % 1000);
    return parts;
}

std::int64_t TDateTime::MillisecondsBetween(TDateTime a, TDateTime b) {
    // Both sides are rounded to whole milliseconds before subtracting, so the result is an exact
    // integer difference.
    return ToMilliseconds(b.FValue) - ToMilliseconds(a.FValue);
}

TDateTime TDateTime::AddMilliseconds(std::int64_t ms) const {
    // A sum that leaves the covered range becomes 0 through the constructor.
    return TDateTime(FromMilliseconds(ToMilliseconds(FValue) + ms));
}

std::string TDateTime::ToString() const {
    const TDateTimeParts p = Decode();
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour,
                  p.Minute, p.Second, p.Millisecond);
    return buffer;
}

TDateTime TDateTime::LocalNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // A leap second is folded into the minute's last second.
    return Encode(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec < 59 ? local.tm_sec : 59, static_cast<int>(ms));
}

} // namespace cv
