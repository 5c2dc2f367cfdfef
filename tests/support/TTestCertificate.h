// A test certificate authority and a server certificate it signed, made with the openssl tool in a
// temporary folder for one test.
#pragma once

#include "support/TTempProfile.h"

#include <string>

namespace cv::test {

class TTestCertificate {
public:
    // subjectAltNames in openssl's syntax, for example "IP:127.0.0.1,DNS:localhost".
    explicit TTestCertificate(const std::string& subjectAltNames = "IP:127.0.0.1,IP:::1,DNS:localhost");

    std::string CAFile() const { return (FDir.Path() / "ca.crt").string(); }
    std::string CertificateFile() const { return (FDir.Path() / "server.crt").string(); }
    std::string KeyFile() const { return (FDir.Path() / "server.key").string(); }

private:
    TTempDir FDir;
};

} // namespace cv::test
