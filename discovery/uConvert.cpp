/*
 * Converts text to a 32-bit integer or a finite double with std::from_chars. Leading blanks and a
 * single plus sign are accepted, and anything else throws EConvertError naming the whole text.
 */
#include "discovery/uConvert.h"

#include <charconv>
#include <cmath>

namespace cv {
namespace {

// from_chars takes a minus sign but no plus sign.
const char* SkipPlusSign(const char* first, const char* last) {
    // A plus followed by a minus is left in place so that from_chars rejects "+-5"; a lone "+" is
    // left too and then rejected.
    if (last - first > 1 && *first == '+' && first[1] != '-')
        return first + 1;
    return first;
}

} // namespace

std::int32_t StrToInt32(const std::string& text) {
    // Only spaces are skipped, and only in front: a trailing blank leaves end short of last, so "5
    // " throws.
    const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
    const char* last = text.data() + text.size();
    const char* first = SkipPlusSign(text.data() + start, last);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

double StrToFloat(const std::string& text) {
    const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
    const std::size_t stop = text.find_last_not_of(' ') + 1; // npos + 1 == 0 for an all-blank text
    // For an all-blank text, stop is 0 and max keeps last at start, which gives an empty range
    // that from_chars rejects.
    const char* last = text.data() + std::max(start, stop);
    const char* first = SkipPlusSign(text.data() + start, last);
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error != std::errc() || end != last || !std::isfinite(value))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return value;
}

} // namespace cv
