// What cvdemo-server answers: files below one folder, optionally behind basic authentication, with the
// server's base URL filled into .xml files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace cv {

class TFolderSite {
public:
    // folder must exist; it is resolved once so that later requests compare against its real path.
    explicit TFolderSite(const std::filesystem::path& folder);

    void RequireBasicAuth(const std::string& user, const std::string& password);
    void SetBaseUrlToken(const std::string& token, const std::string& baseUrl);

    // The file a decoded request path names, or nothing when it names no regular file inside the folder
    // (a ".." step, a symbolic link leading out, a directory, a missing file).
    std::optional<std::filesystem::path> Resolve(const std::string& requestPath) const;

    // Answers a GET or HEAD request.
    void Serve(const httplib::Request& request, httplib::Response& response) const;

private:
    bool Authorized(const httplib::Request& request) const;

    std::filesystem::path FRoot;
    std::optional<std::string> FExpectedAuthorization;
    std::string FToken;
    std::string FBaseUrl;
};

} // namespace cv
