/*
 * Answers HTTP GET requests with files from below one folder. Serve first checks Basic credentials
 * and then maps the path to a canonical regular file through Resolve. It sends an .xml file whole,
 * with the token replaced by the base URL when a token is set, and streams any other file through
 * a content provider. The canonical root is fixed at construction. The expected credentials and
 * the token are set by the two setters, which must run before serving starts, because Serve only
 * reads them.
 */
#include "FolderSite.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace cv {

namespace fs = std::filesystem;

namespace {

std::string Base64(const std::string& data) {
    // EVP_EncodeBlock writes 4 characters for each 3 started input bytes plus a NUL, and no line
    // breaks. For "ab:cd" (5 bytes) the buffer is 4*((5+2)/3)+1 = 9 bytes and length is 8. The NUL
    // is dropped.
    std::vector<unsigned char> out(4 * ((data.size() + 2) / 3) + 1);
    const int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                       static_cast<int>(data.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
}

// Compares whole path components, not characters. For root /srv/demo, /srv/demo2/x fails at "demo"
// against "demo2", although a string prefix test would pass. Both paths must already be canonical.
bool IsInside(const fs::path& root, const fs::path& candidate) {
    auto r = root.begin();
    auto c = candidate.begin();
    for (; r != root.end(); ++r, ++c) {
        if (c == candidate.end() || *r != *c)
            return false;
    }
    return true;
}

std::string ContentType(const fs::path& file) {
    // The extension is compared case-sensitively, so ".XML" is sent as application/octet-stream.
    const std::string extension = file.extension().string();
    if (extension == ".xml")
        return "text/xml";
    if (extension == ".html" || extension == ".htm")
        return "text/html";
    if (extension == ".txt")
        return "text/plain";
    if (extension == ".msi")
        return "application/x-msi";
    return "application/octet-stream";
}

void ReplaceAll(std::string& text, const std::string& token, const std::string& replacement) {
    // The search resumes after the inserted text, so a base URL that contains the token is not
    // replaced again. For example, "a@T@b@T@" with token "@T@" gets two replacements.
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + replacement.size()))
        text.replace(at, token.size(), replacement);
}

void SetError(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text + "\n", "text/plain");
}

} // namespace

// fs::canonical throws a filesystem error when the folder does not exist.
TFolderSite::TFolderSite(const fs::path& folder) : FRoot(fs::canonical(folder)) {}

void TFolderSite::RequireBasicAuth(const std::string& user, const std::string& password) {
    // The encoded form is kept so each request compares header text directly, without decoding it.
    FExpectedAuthorization = Base64(user + ":" + password);
}

void TFolderSite::SetBaseUrlToken(const std::string& token, const std::string& baseUrl) {
    FToken = token;
    FBaseUrl = baseUrl;
}

std::optional<fs::path> TFolderSite::Resolve(const std::string& requestPath) const {
    if (requestPath.empty() || requestPath.front() != '/' || requestPath.find('\0') != std::string::npos)
        return std::nullopt;
    // relative_path drops the leading '/', so the path is joined below FRoot and never replaces
    // it.
    const fs::path relative = fs::path(requestPath).relative_path();
    for (const fs::path& step : relative) {
        if (step == "..")
            return std::nullopt;
    }
    // The lexical test alone would let a symbolic link inside the folder lead out of it.
    std::error_code error;
    // canonical fails for a missing file, which yields nothing. "/" resolves to FRoot itself,
    // which is not a regular file and is refused.
    const fs::path real = fs::canonical(FRoot / relative, error);
    if (error || !IsInside(FRoot, real) || !fs::is_regular_file(real, error))
        return std::nullopt;
    return real;
}

bool TFolderSite::Authorized(const httplib::Request& request) const {
    if (!FExpectedAuthorization)
        return true;
    const std::string header = request.get_header_value("Authorization");
    // The scheme is matched case-insensitively, and several blanks may stand before the
    // credentials. Trailing blanks change the length and fail.
    const std::size_t blank = header.find(' ');
    if (blank == std::string::npos)
        return false;
    std::string scheme = header.substr(0, blank);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t start = header.find_first_not_of(' ', blank);
    const std::string credentials = start == std::string::npos ? std::string() : header.substr(start);
    if (scheme != "basic" || credentials.size() != FExpectedAuthorization->size())
        return false;
    // CRYPTO_memcmp needs equal lengths, which the size test ensures. Its time does not depend on
    // where the bytes differ.
    return CRYPTO_memcmp(credentials.data(), FExpectedAuthorization->data(), credentials.size()) == 0;
}

void TFolderSite::Serve(const httplib::Request& request, httplib::Response& response) const {
    // Authorization comes first, so an unauthorized request gets 401 whatever the path and never a
    // 404.
    if (!Authorized(request)) {
        response.set_header("WWW-Authenticate", "Basic realm=\"cvdemo-server\"");
        SetError(response, 401, "Unauthorized");
        return;
    }
    const std::optional<fs::path> file = Resolve(request.path);
    if (!file) {
        SetError(response, 404, "Not Found");
        return;
    }
    const std::string type = ContentType(*file);
    // Replacing the token can change the length, so the file is read whole and the Content-Length
    // follows the new body.
    if (!FToken.empty() && file->extension() == ".xml") {
        std::ifstream in(*file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) {
            SetError(response, 500, "Cannot read file");
            return;
        }
        std::string body = text.str();
        ReplaceAll(body, FToken, FBaseUrl);
        response.set_content(body, type);
        return;
    }
    std::error_code error;
    // The size is taken up front because the provider is given the total length.
    const auto size = fs::file_size(*file, error);
    auto in = std::make_shared<std::ifstream>(*file, std::ios::binary);
    if (error || !*in) {
        SetError(response, 500, "Cannot read file");
        return;
    }
    // Streamed in pieces, so that large test downloads do not sit in memory whole.
    response.set_content_provider(static_cast<std::size_t>(size), type,
                                  [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      // Each call reads at most 64 KiB. clear() resets the
                                      // end-of-file or fail state of an earlier read before seekg.
                                      // A read that gets nothing, as when the file has shrunk,
                                      // returns false and ends the response.
                                      std::vector<char> buffer(std::min<std::size_t>(length, 64 * 1024));
                                      in->clear();
                                      in->seekg(static_cast<std::streamoff>(offset));
                                      in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                                      const auto got = in->gcount();
                                      if (got <= 0)
                                          return false;
                                      return sink.write(buffer.data(), static_cast<std::size_t>(got));
                                  });
}

} // namespace cv
