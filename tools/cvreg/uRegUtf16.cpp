/*
 * Converts between 8-bit or UTF-8 text and UTF-16LE through iconv. Convert opens a converter held
 * by TIconv, so iconv_close runs on every return. It converts the whole input in one call and
 * gives nothing when any byte is refused or left over. ToUtf16Le tries UTF-8 first and then
 * ISO-8859-1, and FromUtf16Le converts to UTF-8.
 */
#include "tools/cvreg/uRegUtf16.h"

#include <iconv.h>

#include <memory>
#include <type_traits>

namespace cv::reg {

namespace {

struct TIconvCloser {
    void operator()(iconv_t converter) const { iconv_close(converter); }
};
using TIconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, TIconvCloser>;

// The whole input converted, or nothing when iconv refuses any of it.
std::optional<std::string> Convert(const char* to, const char* from, const char* data, std::size_t size) {
    const iconv_t raw = iconv_open(to, from);
    if (raw == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    const TIconv converter(raw);
    std::string input(data, size);
    // Four output bytes per input byte, plus four, covers both directions. Latin-1 or UTF-8 to
    // UTF-16LE at most doubles the size, and two UTF-16LE bytes give at most three UTF-8 bytes.
    std::string output(size * 4 + 4, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    if (iconv(converter.get(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

} // namespace

std::vector<std::uint8_t> ToUtf16Le(const std::string& text) {
    // Latin-1 maps every byte, so it accepts text that is not valid UTF-8. A lone byte 0xE9 fails
    // as UTF-8 and becomes E9 00.
    for (const char* from : {"UTF-8", "ISO-8859-1"}) {
        if (const auto converted = Convert("UTF-16LE", from, text.data(), text.size()))
            return std::vector<std::uint8_t>(converted->begin(), converted->end());
    }
    std::vector<std::uint8_t> output; // unreachable with glibc; keep the bytes rather than lose them
    for (char c : text) {
        output.push_back(static_cast<std::uint8_t>(c));
        output.push_back(0);
    }
    return output;
}

std::optional<std::string> FromUtf16Le(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    return Convert("UTF-8", "UTF-16LE", reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace cv::reg
