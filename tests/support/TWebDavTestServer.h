// A WebDAV server on 127.0.0.1 at a free port (rclone serve webdav), serving a temporary folder with
// basic authentication, over HTTP or, given a certificate, HTTPS. It stops with the object, and by
// itself if the test process dies.
#pragma once

#include "support/TChildProcess.h"
#include "support/TTempProfile.h"
#include "support/TTestCertificate.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cv::test {

struct TWebDavTestOptions {
    std::string User = "docuser";
    std::string Password = "s3cret";
    // Files (path below the served folder, content) in place before the server starts: it caches
    // what it has listed.
    std::vector<std::pair<std::string, std::string>> Files;
    const TTestCertificate* Certificate = nullptr; // HTTPS when set
};

class TWebDavTestServer {
public:
    explicit TWebDavTestServer(const TWebDavTestOptions& options);
    ~TWebDavTestServer();
    TWebDavTestServer(const TWebDavTestServer&) = delete;
    TWebDavTestServer& operator=(const TWebDavTestServer&) = delete;

    const std::filesystem::path& Root() const { return FRoot.Path(); }
    int Port() const { return FPort; }
    // Ends the server now; the port then refuses connections.
    void Stop();

private:
    TTempDir FRoot;
    std::unique_ptr<TChildProcess> FProcess;
    int FPort = 0;
};

} // namespace cv::test
