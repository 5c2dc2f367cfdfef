/*
 * Opens a plain TCP connection to the loopback address, sends a GET request and reads until the
 * server closes. A socket holder closes the descriptor when the call ends, also when it throws. An
 * MD5 helper turns a digest into lowercase hex.
 */
#include "HttpTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>

namespace cv::test {

namespace {

// Copying is deleted, so the descriptor is closed by one object only.
class TSocket {
public:
    TSocket() : FFd(socket(AF_INET, SOCK_STREAM, 0)) {
        if (FFd < 0)
            throw std::runtime_error("socket failed");
    }
    ~TSocket() { close(FFd); }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

} // namespace

TRawReply RawGet(int port, const std::string& target) {
    TSocket socket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("connect failed");
    // Connection: close makes the server end the reply by closing, and that close is what ends the
    // receive loop.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE; a
    // partial send counts as a failure.
    if (send(socket.Fd(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        throw std::runtime_error("send failed");
    TRawReply reply;
    char buffer[4096];
    for (ssize_t got; (got = recv(socket.Fd(), buffer, sizeof buffer, 0)) > 0;)
        reply.Text.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    // %*d skips the minor version: "HTTP/1.1 404 Not Found" gives 404, while text that does not
    // start that way leaves Status at 0.
    if (std::sscanf(reply.Text.c_str(), "HTTP/1.%*d %d", &status) == 1)
        reply.Status = status;
    return reply;
}

std::string Md5Hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 failed");
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xa3 becomes "a3".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

} // namespace cv::test
