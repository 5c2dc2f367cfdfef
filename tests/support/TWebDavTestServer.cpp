/*
 * Starts rclone's WebDAV server under a small shell script on a free loopback port and waits until
 * the port accepts connections. The script keeps rclone running while its standard input stays
 * open. Closing that input, through Stop or when the test process dies, makes the script kill and
 * reap rclone. The listed files are written before the start, and a certificate switches the
 * server to HTTPS.
 */
#include "support/TWebDavTestServer.h"

#include "support/uLoopbackPorts.h"

#include <stdexcept>

namespace cv::test {

namespace {

// rclone itself would outlive a test that dies: a shell keeps it and ends it when its standard input,
// the test's end of a pipe, closes.
constexpr const char* Keeper = "/usr/bin/rclone \"$@\" </dev/null & server=$!\n"
                               "read -r _ || true\n"
                               "kill \"$server\" 2>/dev/null\n"
                               "wait \"$server\" 2>/dev/null\n";

} // namespace

TWebDavTestServer::TWebDavTestServer(const TWebDavTestOptions& options) {
    for (const auto& [path, content] : options.Files)
        WriteFileText(FRoot.Path() / path, content);
    FPort = FreeLoopbackPort();
    // With sh -c the word after the script becomes $0, so "webdav-test-server" names the script
    // and the remaining words reach rclone through "$@".
    std::vector<std::string> argv{"/bin/sh",
                                  "-c",
                                  Keeper,
                                  "webdav-test-server",
                                  "serve",
                                  "webdav",
                                  FRoot.Path().string(),
                                  "--addr",
                                  "127.0.0.1:" + std::to_string(FPort),
                                  "--user",
                                  options.User,
                                  "--pass",
                                  options.Password,
                                  "--config", // none: nothing is read or written outside the folder
                                  "",
                                  "--log-level",
                                  "ERROR"};
    if (options.Certificate) {
        argv.insert(argv.end(), {"--cert", options.Certificate->CertificateFile(), "--key",
                                 options.Certificate->KeyFile()});
    }
    // If the port stays closed for 30 seconds the constructor throws; the destructor then does not
    // run, so Stop is not called.
    FProcess = std::make_unique<TChildProcess>(argv);
    if (!WaitForLoopbackPort(FPort, std::chrono::seconds(30)))
        throw std::runtime_error("the WebDAV test server did not start");
}

TWebDavTestServer::~TWebDavTestServer() {
    Stop();
}

void TWebDavTestServer::Stop() {
    // Stop may run before the destructor; after the reset below, any later call returns here.
    if (!FProcess)
        return;
    FProcess->CloseStdin();
    FProcess->Wait(std::chrono::seconds(10));
    FProcess.reset();
}

} // namespace cv::test
