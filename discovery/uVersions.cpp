#include "discovery/uVersions.h"

#include <algorithm>

namespace cv {
namespace {

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Replaces the first occurrence of the upper-case pattern in text, found without regard to case.
// Upper-casing keeps every position, so the position found in the copy is the one in text.
bool ReplaceFirstIgnoreCase(std::string& text, const std::string& upperPattern, const std::string& by) {
    const std::size_t pos = UpperAscii(text).find(upperPattern);
    if (pos == std::string::npos)
        return false;
    text.replace(pos, upperPattern.size(), by);
    return true;
}

} // namespace

std::string NormalizeVersion(const std::string& text) {
    // Every replacement below looks for a blank or a letter, and none puts one in: a text without
    // either stays as it is, which is what most versions are.
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
        return text;
    std::string result = text;
    ReplaceFirstIgnoreCase(result, " ", "");
    ReplaceFirstIgnoreCase(result, "ALPHA", ".-26");
    ReplaceFirstIgnoreCase(result, "BETA", ".-25");
    // Longest numbers first, so that "RC12" is release candidate twelve, not one followed by a 2.
    for (int n = 19; n >= 0; --n)
        if (ReplaceFirstIgnoreCase(result, "RC" + std::to_string(n), ".-" + std::to_string(20 - n)))
            break;
    for (int letter = 0; letter < 26; ++letter)
        ReplaceFirstIgnoreCase(result, std::string(1, static_cast<char>('A' + letter)),
                               ".-" + std::to_string(46 - letter));
    return result;
}

TStrArray SplitText(std::string_view delimiter, const std::string& text) {
    if (delimiter.empty())
        return {text};
    TStrArray parts;
    std::size_t start = 0;
    for (std::size_t pos = text.find(delimiter); pos != std::string::npos;
         pos = text.find(delimiter, start)) {
        parts.push_back(text.substr(start, pos - start));
        start = pos + delimiter.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

VersionOrder CompareVersions(const std::string& first, const std::string& second) {
    const std::string a = NormalizeVersion(first);
    const std::string b = NormalizeVersion(second);
    if (a == b)
        return VersionOrder::Equal;
    const TStrArray partsA = SplitText(".", a);
    const TStrArray partsB = SplitText(".", b);
    const VersionOrder preset =
        partsA.size() >= partsB.size() ? VersionOrder::FirstNewer : VersionOrder::SecondNewer;
    const std::size_t n = std::min(partsA.size(), partsB.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t left = StrToInt32(partsA[i]);
        const std::int32_t right = StrToInt32(partsB[i]);
        if (left > right)
            return VersionOrder::FirstNewer;
        if (left < right)
            return VersionOrder::SecondNewer;
    }
    return preset;
}

} // namespace cv
