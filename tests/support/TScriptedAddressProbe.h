// The address-family probe answering what the test sets, for host names this machine cannot
// resolve without leaving loopback. Records the host names asked for.
#pragma once

#include "platform/IAddressProbe.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace cv::test {

class TScriptedAddressProbe : public IAddressProbe {
public:
    int GetIPVersion(const std::string& hostName) override {
        Hosts.push_back(hostName);
        if (Throw)
            throw std::runtime_error("resolver exploded.");
        return Answer;
    }
    // 0 is no answer the probe knows: no log line, IPv4.
    int Answer = 0;
    bool Throw = false;
    std::vector<std::string> Hosts;
};

} // namespace cv::test
