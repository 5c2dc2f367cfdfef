// cvdemo-server: a small file server on a loopback address for the demo and the tests.
#include "DemoServerOptions.h"
#include "FolderSite.h"
#include "platform/uProgramVersion.h"

#include <httplib.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace cv;
namespace fs = std::filesystem;

// Serializes whole lines on stdout. The logger runs on the server's worker threads while the main
// thread prints too.
std::mutex OutputLock;

void PrintLine(const std::string& line) {
    std::lock_guard lock(OutputLock);
    // endl flushes, so a process reading the pipe sees "listening on" as soon as it is printed.
    std::cout << line << std::endl;
}

// HEAD sends no body. A streamed file leaves body empty, and its size is in content_length_.
std::size_t BodyBytes(const httplib::Request& request, const httplib::Response& response) {
    if (request.method == "HEAD")
        return 0;
    return response.body.empty() ? response.content_length_ : response.body.size();
}

// Written beside the target and renamed, so that a reader polling for the file never sees half of it.
bool WritePortFile(const fs::path& path, int port) {
    // The temporary file sits in the same folder as the target, so the rename stays on one
    // filesystem and replaces any old port file in one step.
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << port << "\n";
        if (!out)
            return false;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

std::string BaseUrl(const TDemoServerOptions& options, int port) {
    const bool v6 = options.BindAddress.find(':') != std::string::npos;
    return std::string(options.Https() ? "https" : "http") + "://" +
           (v6 ? "[" + options.BindAddress + "]" : options.BindAddress) + ":" + std::to_string(port);
}

// Returns the process exit code: 2 when the folder is missing, 1 when serving fails or the
// listener ends by itself, and 0 after a signal or the time limit.
int Run(const TDemoServerOptions& options) {
    std::error_code error;
    if (!fs::is_directory(options.Folder, error)) {
        std::cerr << "cvdemo-server: " << options.Folder << " is no folder\n";
        return 2;
    }

    // Signals are taken synchronously by the main thread below; every thread started later inherits
    // the mask, so none of the server's threads is interrupted by them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The signals are blocked before any thread exists, including the listener started below and
    // httplib's workers.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a client that has closed its connection fails as an error
    // instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<httplib::Server> server;
    if (options.Https())
        server = std::make_unique<httplib::SSLServer>(options.CertFile.c_str(), options.KeyFile.c_str());
    else
        server = std::make_unique<httplib::Server>();
    // SSLServer reports is_valid false when the certificate or key cannot be loaded.
    if (!server->is_valid()) {
        std::cerr << "cvdemo-server: cannot use the certificate " << options.CertFile << " with the key "
                  << options.KeyFile << "\n";
        return 1;
    }

    TFolderSite site(options.Folder);
    if (options.Authenticate)
        site.RequireBasicAuth(options.User, options.Password);

    // The logger runs after each request. The target includes the query string, and the byte count
    // comes from BodyBytes.
    server->set_logger([](const httplib::Request& request, const httplib::Response& response) {
        PrintLine(request.method + " " + request.target + " " + std::to_string(response.status) + " " +
                  std::to_string(BodyBytes(request, response)));
    });

    int port = options.Port;
    // For port 0 the system picks the port, and bind_to_any_port returns it, or a value of 0 or
    // below on failure.
    if (port == 0) {
        port = server->bind_to_any_port(options.BindAddress);
        if (port <= 0) {
            std::cerr << "cvdemo-server: cannot listen on " << options.BindAddress << "\n";
            return 1;
        }
    } else if (!server->bind_to_port(options.BindAddress, port)) {
        std::cerr << "cvdemo-server: cannot listen on " << options.BindAddress << " port " << port << "\n";
        return 1;
    }
    // The port is known only after binding, so the base URL is built here. The token and the
    // handler are set before listening starts, so every request sees them.
    const std::string baseUrl = BaseUrl(options, port);
    if (!options.BaseUrlToken.empty())
        site.SetBaseUrlToken(options.BaseUrlToken, baseUrl);
    // The handler holds site by reference; it stays valid because the listener is joined before
    // Run returns.
    server->Get(".*", [&site](const httplib::Request& request, httplib::Response& response) {
        site.Serve(request, response);
    });

    // The port file is written only after binding succeeds, so a reader that finds it can connect
    // to that port.
    if (!options.PortFile.empty() && !WritePortFile(options.PortFile, port)) {
        std::cerr << "cvdemo-server: cannot write the port file " << options.PortFile << "\n";
        return 1;
    }
    PrintLine("listening on " + baseUrl + "/");

    // Set by the listener thread and read by the main loop, so it must be atomic.
    std::atomic<bool> listenEnded = false;
    std::thread listener([&] {
        server->listen_after_bind();
        listenEnded = true;
    });

    const auto started = std::chrono::steady_clock::now();
    std::string reason;
    while (reason.empty()) {
        auto wait = std::chrono::milliseconds(200);
        if (options.TimeLimitSeconds) {
            // With a 1.5 s limit and 1.4 s gone, left is 100 ms, so the wait becomes min(200, 100)
            // = 100 ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::duration<double>(*options.TimeLimitSeconds) -
                (std::chrono::steady_clock::now() - started));
            if (left.count() <= 0) {
                reason = "time limit reached";
                break;
            }
            wait = std::min(wait, left);
        }
        // Splits the milliseconds into seconds and nanoseconds; 200 ms gives 0 s and 200 000 000
        // ns.
        timespec timeout{static_cast<time_t>(wait.count() / 1000),
                         static_cast<long>(wait.count() % 1000) * 1000000};
        // sigtimedwait returns -1 on timeout. Then only the listener check can end the loop.
        const int signal = sigtimedwait(&stopSignals, nullptr, &timeout);
        if (signal == SIGINT || signal == SIGTERM)
            reason = signal == SIGINT ? "interrupted" : "terminated";
        else if (listenEnded)
            reason = "listener ended";
    }
    // stop makes listen_after_bind return. The join must come before site and server go out of
    // scope.
    server->stop();
    listener.join();
    PrintLine("stopped: " + reason);
    return reason == "listener ended" ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        // argv[0] is skipped. Help and version are handled before Run, so they need no folder.
        const TDemoServerOptions options =
            ParseDemoServerOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.Help) {
            std::cout << DemoServerUsage();
            return 0;
        }
        if (options.Version) {
            std::cout << "cvdemo-server " << cv::RunningProgramVersion() << "\n";
            return 0;
        }
        return Run(options);
    } catch (const TUsageError& error) {
        std::cerr << "cvdemo-server: " << error.Message << "\n\n" << DemoServerUsage();
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "cvdemo-server: " << error.what() << "\n";
        return 1;
    }
}
