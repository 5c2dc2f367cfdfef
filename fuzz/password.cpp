// The scrambled password text of the settings store and the connector's settings: any stored text
// is unscrambled, and a password scrambled by the updater comes back unchanged.
#include "core/uUReg.h"
#include "support/uFuzzProfile.h"

#include <cstdlib>

using namespace cv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::Text(data, size);
    UnscramblePassword(text);
    if (!text.empty() && UnscramblePassword(ScramblePassword(text)) != text)
        std::abort();
    return 0;
}
