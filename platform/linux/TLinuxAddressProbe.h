// IAddressProbe on the system resolver (getaddrinfo, both families at once).
#pragma once

#include "platform/IAddressProbe.h"

namespace cv {

class TLinuxAddressProbe : public IAddressProbe {
public:
    int GetIPVersion(const std::string& hostName) override;
};

} // namespace cv
