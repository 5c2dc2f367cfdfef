/*
 * Turns a package address into a file name: the whole text is percent-decoded through libcurl, the
 * part after its last slash is kept, and a name that could leave the download folder is refused
 * with an error text instead.
 */
#include "discovery/uPackagePath.h"

#include <curl/curl.h>

#include <limits>
#include <memory>
#include <new>

namespace cv {
namespace {

struct TCurlFree {
    void operator()(char* text) const { curl_free(text); }
};

} // namespace

std::string PercentDecode(const std::string& text) {
    // curl_easy_unescape takes the length as an int, so a longer text is refused before the cast
    // would wrap.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("Address too long to decode");
    int length = 0;
    // libcurl ignores the handle argument when decoding.
    std::unique_ptr<char, TCurlFree> decoded(
        curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length));
    if (!decoded)
        throw std::bad_alloc();
    // The length libcurl reports is used rather than the text up to the first NUL, so a decoded
    // %00 stays in the name and PackageFileName's NUL check can see it.
    return std::string(decoded.get(), static_cast<std::size_t>(length));
}

TPackageFileName PackageFileName(const std::string& url) {
    const std::string decoded = PercentDecode(url);
    const std::size_t slash = decoded.rfind('/');
    std::string name = slash == std::string::npos ? decoded : decoded.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return {{}, "The package address \"" + url + "\" names no usable file name"};
    return {std::move(name), {}};
}

} // namespace cv
