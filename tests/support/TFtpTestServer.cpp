/*
 * Starts the Python FTP test server as a child process over the temporary root folder, passes the
 * options as command-line flags, and learns the chosen port from the first line the server prints.
 */
#include "support/TFtpTestServer.h"

#include <stdexcept>

namespace cv::test {

TFtpTestServer::TFtpTestServer(const TFtpTestOptions& options) {
    std::vector<std::string> argv{"/usr/bin/python3",
                                  std::string(CV_SOURCE_DIR) + "/tests/support/ftp_test_server.py", "--root",
                                  FRoot.Path().string()};
    if (options.Anonymous)
        argv.push_back("--anonymous");
    for (const auto& [name, password] : options.Users) {
        argv.push_back("--user");
        argv.push_back(name + ":" + password);
    }
    if (options.NoSize)
        argv.push_back("--no-size");
    if (!options.LoginFolder.empty()) {
        std::filesystem::create_directories(FRoot.Path() / options.LoginFolder);
        argv.push_back("--login-folder");
        argv.push_back(options.LoginFolder);
    }
    FProcess = std::make_unique<TChildProcess>(argv);
    const auto line = FProcess->ReadLine(std::chrono::seconds(30));
    // The first line must be "PORT <n>" within 30 seconds. Otherwise the constructor throws, and
    // the TChildProcess member's destructor kills the server.
    if (!line || line->rfind("PORT ", 0) != 0)
        throw std::runtime_error("the FTP test server did not start");
    FPort = std::stoi(line->substr(5));
}

std::string TFtpTestServer::Url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(FPort) + path;
}

} // namespace cv::test
