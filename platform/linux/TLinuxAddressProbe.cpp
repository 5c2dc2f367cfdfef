/*
 * Finds out which IP families a host name resolves to. It asks getaddrinfo for stream addresses of
 * either family, then scans the whole result list.
 */
#include "platform/linux/TLinuxAddressProbe.h"

#include <memory>
#include <netdb.h>
#include <sys/socket.h>

namespace cv {
namespace {

struct TAddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

} // namespace

int TLinuxAddressProbe::GetIPVersion(const std::string& hostName) {
    std::string name = hostName;
    // A bracketed literal such as [::1] is unwrapped to ::1 before the lookup; "[]" leaves an
    // empty name, which returns -2 without a lookup.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name.empty())
        return -2;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0)
        return -1;
    const std::unique_ptr<addrinfo, TAddrInfoDeleter> list(found);

    bool v4 = false;
    bool v6 = false;
    for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
        v4 = v4 || entry->ai_family == AF_INET;
        v6 = v6 || entry->ai_family == AF_INET6;
    }
    if (v4 && v6)
        return 10;
    if (v6)
        return 6;
    if (v4)
        return 4;
    return -3;
}

} // namespace cv
