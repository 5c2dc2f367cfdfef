// Command line of cvdemo-server.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cv {

struct TDemoServerOptions {
    std::filesystem::path Folder;
    std::string BindAddress = "127.0.0.1";
    int Port = 0; // 0 picks a free port
    std::filesystem::path PortFile;
    std::filesystem::path CertFile;
    std::filesystem::path KeyFile;
    std::string User;
    std::string Password;
    bool Authenticate = false;
    std::optional<double> TimeLimitSeconds;
    std::string BaseUrlToken;
    bool Help = false;
    bool Version = false;

    bool Https() const { return !CertFile.empty(); }
};

// Thrown for a command line that cannot be used; the message says what is wrong.
struct TUsageError {
    std::string Message;
};

// Throws TUsageError on bad input.
TDemoServerOptions ParseDemoServerOptions(const std::vector<std::string>& args);

std::string DemoServerUsage();

// Only loopback addresses (127.0.0.0/8, ::1) may be served: the demo content is not meant for the network.
bool IsLoopbackAddress(const std::string& address);

} // namespace cv
