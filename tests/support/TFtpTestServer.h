// An FTP server on 127.0.0.1 at a free port (pyftpdlib under /usr/bin/python3), serving the files
// of a temporary folder. It stops with the object, and by itself if the test process dies.
#pragma once

#include "support/TChildProcess.h"
#include "support/TTempProfile.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cv::test {

struct TFtpTestOptions {
    bool Anonymous = true;
    std::vector<std::pair<std::string, std::string>> Users; // name, password
    bool NoSize = false;                                    // SIZE is not understood
    // Every login starts in this folder below Root (relative, made by the server's owner), as
    // servers that put users in their home folder do. Empty: in Root.
    std::string LoginFolder;
};

class TFtpTestServer {
public:
    explicit TFtpTestServer(const TFtpTestOptions& options = {});

    // The folder served as "/": put files here (before or after the start).
    const std::filesystem::path& Root() const { return FRoot.Path(); }
    int Port() const { return FPort; }
    // "ftp://127.0.0.1:port" + path
    std::string Url(const std::string& path) const;

private:
    TTempDir FRoot;
    std::unique_ptr<TChildProcess> FProcess;
    int FPort = 0;
};

} // namespace cv::test
