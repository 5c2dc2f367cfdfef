/*
 * Runs an httplib server, plain or TLS, on a background thread at a port the system picks, and
 * records each request it answers. It also supplies handler helpers: a repeatable byte pattern
 * served in chunks, and Digest and Basic authentication checks. Construction only builds the
 * server; Start installs the logger, binds, starts listening and returns once the server runs. The
 * destructor first marks the server stopped and wakes WaitForStop, then stops and joins the
 * listener. FMutex guards both the request log and the stop flag.
 */
#include "support/THttpTestServer.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <map>
#include <stdexcept>

namespace cv::test {

THttpTestServer::THttpTestServer(const std::string& host)
    : FHost(host), FServer(std::make_unique<httplib::Server>()) {}

THttpTestServer::THttpTestServer(const TTestCertificate& certificate, const std::string& host)
    : FHost(host), FTls(true), FServer(std::make_unique<httplib::SSLServer>(
                                   certificate.CertificateFile().c_str(), certificate.KeyFile().c_str())) {
    // An unreadable certificate or key file leaves the SSL server invalid, which is reported here
    // rather than later at Start.
    if (!FServer->is_valid())
        throw std::runtime_error("the test certificate could not be loaded");
}

THttpTestServer::~THttpTestServer() {
    {
        std::lock_guard lock(FMutex);
        // Set under the lock before the notify, so a waiter in WaitForStop cannot miss the wakeup.
        FStopped = true;
    }
    FStopping.notify_all();
    FServer->stop();
    if (FThread.joinable())
        FThread.join();
}

void THttpTestServer::Start() {
    // The logger runs on server threads after each response, so each record is pushed under FMutex
    // and holds the final status.
    FServer->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        std::lock_guard lock(FMutex);
        FRequests.push_back(
            {request.method, request.target, request.path, request.params, request.headers, response.status});
    });
    // Binding to any port lets several servers run at once; a result of 0 or less means the bind
    // failed.
    FPort = FServer->bind_to_any_port(FHost);
    if (FPort <= 0)
        throw std::runtime_error("the test server could not bind " + FHost);
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    // Spins until listen_after_bind is running, so the server accepts requests as soon as Start
    // returns.
    while (!FServer->is_running())
        std::this_thread::yield();
}

std::string THttpTestServer::Url(const std::string& pathAndQuery) const {
    const std::string host = FHost.find(':') != std::string::npos ? "[" + FHost + "]" : FHost;
    return std::string(FTls ? "https://" : "http://") + host + ":" + std::to_string(FPort) + pathAndQuery;
}

std::vector<TRecordedRequest> THttpTestServer::Requests() const {
    std::lock_guard lock(FMutex);
    // Returns a copy, so the caller can read it while server threads keep logging.
    return FRequests;
}

bool THttpTestServer::WaitForStop(std::chrono::milliseconds timeout) {
    std::unique_lock lock(FMutex);
    // True once the destructor has set FStopped; false when the timeout passes first.
    return FStopping.wait_for(lock, timeout, [this] { return FStopped; });
}

std::string PatternBytes(std::uint64_t offset, std::uint64_t length) {
    std::string bytes(length, '\0');
    for (std::uint64_t i = 0; i < length; ++i)
        bytes[i] = PatternByte(offset + i);
    return bytes;
}

void ServePattern(httplib::Response& response, std::uint64_t size, std::uint64_t breakAfter) {
    response.set_content_provider(
        static_cast<std::size_t>(size), "application/octet-stream",
        [breakAfter](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Once offset reaches breakAfter the provider returns false, so no more bytes are sent
            // and the response is cut short.
            if (offset >= breakAfter)
                return false;
            // Chunks hold at most 64 KiB and never cross breakAfter: with breakAfter 100000 and
            // full-length requests, the chunks are 65536 and 34464 bytes before the break.
            const std::uint64_t chunk = std::min<std::uint64_t>({length, 64 * 1024, breakAfter - offset});
            const std::string bytes = PatternBytes(offset, chunk);
            return sink.write(bytes.data(), bytes.size());
        });
}

namespace {

std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// The name="value" and name=value pairs of an authorization header after its scheme.
std::map<std::string, std::string> AuthParams(const std::string& text) {
    std::map<std::string, std::string> params;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ','))
            ++i;
        const std::size_t equals = text.find('=', i);
        if (equals == std::string::npos)
            break;
        const std::string name = text.substr(i, equals - i);
        i = equals + 1;
        std::string value;
        // A quoted value runs to the next quote, so commas inside it are kept; an unquoted value
        // runs to the next comma. 'uri="/a,b", nc=00000001' gives uri=/a,b and nc=00000001.
        if (i < text.size() && text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            value = text.substr(i + 1, close - i - 1);
            i = close == std::string::npos ? text.size() : close + 1;
        } else {
            const std::size_t comma = text.find(',', i);
            value = text.substr(i, comma - i);
            i = comma == std::string::npos ? text.size() : comma;
        }
        params[name] = value;
    }
    return params;
}

std::string RandomHex() {
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    std::string hex;
    char pair[3];
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

} // namespace

bool CheckDigest(const httplib::Request& request, httplib::Response& response, const std::string& realm,
                 const std::string& user, const std::string& password) {
    const std::string header = request.get_header_value("Authorization");
    if (header.rfind("Digest ", 0) == 0) {
        auto params = AuthParams(header.substr(7));
        // The expected response is MD5 over HA1, nonce, nc, cnonce, qop and HA2, where HA1 hashes
        // user, realm and password and HA2 hashes the method and the uri parameter.
        const std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
        const std::string ha2 = Md5Hex(request.method + ":" + params["uri"]);
        const std::string expected = Md5Hex(ha1 + ":" + params["nonce"] + ":" + params["nc"] + ":" +
                                            params["cnonce"] + ":" + params["qop"] + ":" + ha2);
        // The uri parameter must equal the request target as sent, query included, and qop must be
        // auth; the nonce is used only inside the hash.
        if (params["username"] == user && params["realm"] == realm && params["qop"] == "auth" &&
            params["uri"] == request.target && params["response"] == expected)
            return true;
    }
    // A missing, malformed or wrong header falls through to a 401 challenge with a fresh random
    // nonce and opaque value each time.
    response.status = 401;
    response.set_header("WWW-Authenticate", "Digest realm=\"" + realm + "\", qop=\"auth\", nonce=\"" +
                                                RandomHex() + "\", opaque=\"" + RandomHex() +
                                                "\", algorithm=MD5");
    response.set_content("digest authentication required", "text/plain");
    return false;
}

bool CheckBasic(const httplib::Request& request, httplib::Response& response, const std::string& realm,
                const std::string& user, const std::string& password) {
    // The whole header text is compared, so the scheme word and encoding must match what httplib
    // itself builds.
    if (request.get_header_value("Authorization") ==
        httplib::make_basic_authentication_header(user, password).second)
        return true;
    response.status = 401;
    response.set_header("WWW-Authenticate", "Basic realm=\"" + realm + "\"");
    response.set_content("basic authentication required", "text/plain");
    return false;
}

} // namespace cv::test
