// Which address families a server's host name resolves to (the vendor network library's
// GetIPVersion). The download worker connects over IPv6 or IPv4 by its answer.
#pragma once

#include <string>

namespace cv {

class IAddressProbe {
public:
    virtual ~IAddressProbe() = default;
    // Any thread; blocks while the name is resolved. Answers 4 (IPv4 only), 6 (IPv6 only), 10 (both),
    // -1 (resolution failed), -2 (empty host name), -3 (neither family found). A host name may be an
    // IPv6 literal in brackets, as URLs write it.
    virtual int GetIPVersion(const std::string& hostName) = 0;
};

} // namespace cv
