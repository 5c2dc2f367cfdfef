/*
 * Builds a throwaway TLS chain with the openssl command line in the object's temporary folder. It
 * makes a self-signed CA, then a server key and signing request, then a server certificate that
 * the CA signs with the given subject alternative names.
 */
#include "support/TTestCertificate.h"

#include <cstdlib>
#include <stdexcept>

namespace cv::test {

namespace {
void Run(const std::string& command) {
    // Output is discarded and any nonzero exit status throws, so a failing openssl step aborts
    // construction.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}
} // namespace

TTestCertificate::TTestCertificate(const std::string& subjectAltNames) {
    const std::string dir = FDir.Path().string() + "/";
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The extension file must exist before the last command, which reads it through -extfile.
    WriteFileText(FDir.Path() / "server.ext",
                  "subjectAltName=" + subjectAltNames +
                      "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    Run("openssl req -x509 " + key + " -keyout " + dir + "ca.key -out " + dir +
        "ca.crt -days 2 -subj '/CN=CVUpdater Test CA' -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign,cRLSign");
    Run("openssl req " + key + " -keyout " + dir + "server.key -out " + dir +
        "server.csr -subj /CN=cvtest-server");
    Run("openssl x509 -req -in " + dir + "server.csr -CA " + dir + "ca.crt -CAkey " + dir +
        "ca.key -CAcreateserial -out " + dir + "server.crt -days 2 -extfile " + dir + "server.ext");
}

} // namespace cv::test
