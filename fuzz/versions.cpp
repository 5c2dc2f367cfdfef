// Version texts and the numbers of the update document: a package's version against the installed
// one (both orders, as the update search and the Docstore's prerequisites compare them), the
// importance's integer and a requirement's number. The input holds two texts separated by a NUL.
#include "discovery/uConvert.h"
#include "discovery/uVersions.h"
#include "support/uFuzzProfile.h"

#include <cstdlib>

using namespace cv;

namespace {

// A comparison either orders the texts or refuses one of them as no version.
void Compare(const std::string& first, const std::string& second) {
    try {
        const VersionOrder order = CompareVersions(first, second);
        if (order != VersionOrder::Equal && order != VersionOrder::FirstNewer &&
            order != VersionOrder::SecondNewer)
            std::abort();
    } catch (const EConvertError&) {
    }
}

void Numbers(const std::string& text) {
    std::optional<std::int32_t> integer;
    try {
        integer = StrToInt32(text);
    } catch (const EConvertError&) {
    }
    try {
        const double number = StrToFloat(text);
        // Every integer text is also a number of the same value.
        if (integer && number != static_cast<double>(*integer))
            std::abort();
    } catch (const EConvertError&) {
        if (integer)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = fuzz::Text(data, size);
    const std::size_t split = input.find('\0');
    const std::string first = input.substr(0, split);
    const std::string second = split == std::string::npos ? std::string() : input.substr(split + 1);
    Compare(first, second);
    Compare(second, first);
    try {
        // A version is equal to itself, whatever it holds.
        if (CompareVersions(first, first) != VersionOrder::Equal)
            std::abort();
    } catch (const EConvertError&) {
        std::abort();
    }
    NormalizeVersion(second);
    SplitText(second, first);
    Numbers(first);
    return 0;
}
