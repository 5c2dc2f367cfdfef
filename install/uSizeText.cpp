#include "install/uUtils.h"

#include "platform/uUserLocale.h"

#include <charconv>

namespace cv {
namespace {

// Delphi's "#.##": two decimals at most, rounded; no trailing fraction zeros, no separator without
// a fraction, no integer part of zero. to_chars keeps it independent of the process's C locale.
std::string FormatHashDotHashHash(double value, const std::string& separator) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    if (ec != std::errc())
        return {};
    std::string text(buffer, end);
    const std::size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    const bool negative = !whole.empty() && whole.front() == '-';
    if (negative)
        whole.erase(0, 1);
    if (whole == "0")
        whole.clear();
    if (whole.empty() && fraction.empty())
        return {}; // a value that rounds to zero loses its sign too
    return (negative ? "-" : "") + whole + (fraction.empty() ? "" : separator + fraction);
}

} // namespace

std::string SizeText(double bytes, const std::string& decimalSeparator) {
    constexpr double GB = 1073741824.0, MB = 1048576.0, KB = 1024.0;
    if (bytes > GB)
        return FormatHashDotHashHash(bytes / GB, decimalSeparator) + " GB";
    if (bytes > MB)
        return FormatHashDotHashHash(bytes / MB, decimalSeparator) + " MB";
    if (bytes > KB)
        return FormatHashDotHashHash(bytes / KB, decimalSeparator) + " KB";
    return FormatHashDotHashHash(bytes, decimalSeparator) + " B";
}

std::string SizeText(double bytes) {
    return SizeText(bytes, UserDecimalSeparator());
}

} // namespace cv
