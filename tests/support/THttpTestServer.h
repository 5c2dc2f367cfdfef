// An HTTP or HTTPS server on loopback (cpp-httplib) at a free port, for tests: register handlers on
// Routes(), Start(), point the code at Url(...). It records every request and stops with the object.
#pragma once

#include "support/TTestCertificate.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cv::test {

struct TRecordedRequest {
    std::string Method;
    std::string Target; // path and query as sent
    std::string Path;   // decoded path
    httplib::Params Query;
    httplib::Headers Headers;
    int Status = 0;
};

class THttpTestServer {
public:
    // Plain HTTP on host ("127.0.0.1" or "::1").
    explicit THttpTestServer(const std::string& host = "127.0.0.1");
    // HTTPS with the certificate's server certificate and key.
    explicit THttpTestServer(const TTestCertificate& certificate, const std::string& host = "127.0.0.1");
    ~THttpTestServer();
    THttpTestServer(const THttpTestServer&) = delete;
    THttpTestServer& operator=(const THttpTestServer&) = delete;

    httplib::Server& Routes() { return *FServer; }
    void Start();

    int Port() const { return FPort; }
    // "http://127.0.0.1:port" + pathAndQuery (the host in brackets for IPv6).
    std::string Url(const std::string& pathAndQuery) const;
    std::vector<TRecordedRequest> Requests() const;

    // For handlers that must hold a response back (a stalled server): waits until the server stops
    // or timeout passes; true when it stops.
    bool WaitForStop(std::chrono::milliseconds timeout);

private:
    std::string FHost;
    bool FTls = false;
    std::unique_ptr<httplib::Server> FServer;
    int FPort = 0;
    std::thread FThread;
    mutable std::mutex FMutex;
    std::condition_variable FStopping;
    bool FStopped = false;
    std::vector<TRecordedRequest> FRequests;
};

// Deterministic content of any size: byte i of the body is PatternByte(i).
inline char PatternByte(std::uint64_t i) {
    return static_cast<char>((i * 31 + i / 4093) & 0xff);
}
std::string PatternBytes(std::uint64_t offset, std::uint64_t length);
// Serves size bytes of the pattern with a Content-Length; stops after breakAfter bytes when it is
// smaller than size (the connection then breaks off mid-body).
void ServePattern(httplib::Response& response, std::uint64_t size, std::uint64_t breakAfter = UINT64_MAX);

// Digest authentication (MD5, qop "auth"): true when the request carries user's right answer;
// otherwise the response becomes a 401 with a fresh challenge.
bool CheckDigest(const httplib::Request& request, httplib::Response& response, const std::string& realm,
                 const std::string& user, const std::string& password);
// Basic authentication, likewise.
bool CheckBasic(const httplib::Request& request, httplib::Response& response, const std::string& realm,
                const std::string& user, const std::string& password);

} // namespace cv::test
