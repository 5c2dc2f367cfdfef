#include "support/TProxyTestServer.h"

#include <stdexcept>

namespace cv::test {

TProxyTestServer::TProxyTestServer(const std::string& user, const std::string& password) {
    // The port is found free just before tinyproxy takes it; another process may win the race, so
    // a few ports are tried.
    for (int tries = 0; tries < 5 && !FProcess; ++tries) {
        FPort = FreeLoopbackPort();
        std::string config =
            "Port " + std::to_string(FPort) +
            "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\nMaxClients 20\nLogLevel Error\n";
        if (!user.empty())
            config += "BasicAuth " + user + " " + password + "\n";
        const auto path = FDir.Path() / "tinyproxy.conf";
        WriteFileText(path, config);
        // tinyproxy runs under a shell that ends it once its standard input closes: when this object
        // goes, and also when the test process dies without cleaning up.
        auto process = std::make_unique<TChildProcess>(std::vector<std::string>{
            "/bin/sh", "-c",
            "/usr/bin/tinyproxy -d -c \"$0\" >/dev/null 2>&1 & cat >/dev/null; kill $!; wait",
            path.string()});
        if (WaitForLoopbackPort(FPort, std::chrono::seconds(10)))
            FProcess = std::move(process);
        else
            process->CloseStdin();
    }
    if (!FProcess)
        throw std::runtime_error("tinyproxy did not start");
}

TProxyTestServer::~TProxyTestServer() {
    FProcess->CloseStdin();
    FProcess->Wait();
}

} // namespace cv::test
