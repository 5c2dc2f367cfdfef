// An HTTP proxy on 127.0.0.1 at a free port (tinyproxy), optionally demanding basic authentication.
// It stops with the object, and by itself if the test process dies. Requests it forwards carry its
// "Via" header.
#pragma once

#include "support/TChildProcess.h"
#include "support/TTempProfile.h"
#include "support/uLoopbackPorts.h"

#include <memory>
#include <string>

namespace cv::test {

class TProxyTestServer {
public:
    // Without a user name the proxy asks for no authentication.
    explicit TProxyTestServer(const std::string& user = {}, const std::string& password = {});
    ~TProxyTestServer();
    TProxyTestServer(const TProxyTestServer&) = delete;
    TProxyTestServer& operator=(const TProxyTestServer&) = delete;

    int Port() const { return FPort; }

private:
    TTempDir FDir;
    std::unique_ptr<TChildProcess> FProcess;
    int FPort = 0;
};

} // namespace cv::test
