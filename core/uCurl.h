// Owning handles for libcurl objects and the library's one-time global set-up.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace cv {

// Any thread: initialises libcurl once per process (thread-safe; never cleaned up, workers may
// outlive every owner).
void EnsureCurlInitialised();

struct TCurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TCurlUrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct TCurlSListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using TCurlEasy = std::unique_ptr<CURL, TCurlEasyDeleter>;
using TCurlUrl = std::unique_ptr<CURLU, TCurlUrlDeleter>;
using TCurlSList = std::unique_ptr<curl_slist, TCurlSListDeleter>;

} // namespace cv
