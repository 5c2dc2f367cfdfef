// Small HTTP helpers for the demo server tests: a raw request that goes out exactly as written (clients
// would tidy up "..") and an MD5 digest.
#pragma once

#include <filesystem>
#include <string>

namespace cv::test {

struct TRawReply {
    int Status = 0;   // 0 when no status line came back
    std::string Text; // the whole reply, headers and body
};

// Sends "GET target HTTP/1.1" to 127.0.0.1:port and reads the reply until the server closes.
TRawReply RawGet(int port, const std::string& target);

std::string Md5Hex(const std::string& data);

} // namespace cv::test
