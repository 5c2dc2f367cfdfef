#include "core/uCrackURL.h"

#include "core/uCurl.h"

#include <array>
#include <cstddef>

namespace cv {
namespace {

// Reads one decoded part; a part the URL does not have is empty.
bool GetPart(CURLU* url, CURLUPart part, std::string& value) {
    char* text = nullptr;
    const CURLUcode rc = curl_url_get(url, part, &text, CURLU_URLDECODE);
    if (rc == CURLUE_OK) {
        value = text;
        curl_free(text);
        return true;
    }
    value.clear();
    curl_free(text);
    switch (rc) {
    case CURLUE_NO_USER:
    case CURLUE_NO_PASSWORD:
    case CURLUE_NO_QUERY:
    case CURLUE_NO_FRAGMENT:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CrackURL(const std::string& url, TURLComponents& components) {
    components.clear();
    EnsureCurlInitialised();
    TCurlUrl handle(curl_url());
    if (!handle)
        return false;
    // Without a default scheme a string that lacks one is refused, which is what callers rely on.
    // Characters a URL may not hold (a blank in the path) are escaped rather than refused.
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) !=
        CURLUE_OK)
        return false;

    std::string scheme, host, user, password, path, query, fragment;
    if (!GetPart(handle.get(), CURLUPART_SCHEME, scheme) || !GetPart(handle.get(), CURLUPART_HOST, host) ||
        !GetPart(handle.get(), CURLUPART_USER, user) ||
        !GetPart(handle.get(), CURLUPART_PASSWORD, password) ||
        !GetPart(handle.get(), CURLUPART_PATH, path) || !GetPart(handle.get(), CURLUPART_QUERY, query) ||
        !GetPart(handle.get(), CURLUPART_FRAGMENT, fragment))
        return false;
    std::string extra;
    if (!query.empty())
        extra += "?" + query;
    if (!fragment.empty())
        extra += "#" + fragment;

    struct TLimit {
        const char* Name;
        const std::string* Value;
        std::size_t Longest;
    };
    const std::array<TLimit, 6> parts{{{"scheme", &scheme, 32},
                                       {"hostname", &host, 256},
                                       {"username", &user, 128},
                                       {"password", &password, 128},
                                       {"urlpath", &path, 2048},
                                       {"extrainfo", &extra, 2048}}};
    for (const TLimit& part : parts)
        if (part.Value->size() > part.Longest)
            return false;
    for (const TLimit& part : parts)
        components[part.Name] = *part.Value;
    return true;
}

} // namespace cv
