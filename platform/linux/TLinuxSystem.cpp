/*
 * Answers questions about the running system from Linux sources: /proc/self/exe for the
 * executable, XDG_DATA_HOME or HOME for the data folder, getifaddrs for connectivity, uname for
 * the kernel release and machine, and an ELF version note for file versions. Each failure gives
 * empty text, false, 0 or nothing instead of throwing.
 */
#include "platform/linux/TLinuxSystem.h"

#include "platform/linux/uElfVersionNote.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace cv {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string WithoutTrailingSeparators(std::string path) {
    // Trailing slashes are stripped but a lone "/" is kept, so "/home/u//" gives "/home/u".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

struct TIfAddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

} // namespace

std::string TLinuxSystem::ExecutablePath() const {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string TLinuxSystem::LocalAppDataFolder() const {
    // The XDG base directory rules: a relative XDG_DATA_HOME is invalid and ignored.
    const std::string dataHome = Environment("XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome.front() == '/')
        return WithoutTrailingSeparators(dataHome);
    // With HOME unset or empty the result is "/.local/share".
    return WithoutTrailingSeparators(Environment("HOME")) + "/.local/share";
}

bool TLinuxSystem::IsConnected() const {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0)
        return false;
    const std::unique_ptr<ifaddrs, TIfAddrsFree> list(raw);
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        // Any interface that is up, is not loopback and has an IPv4 or IPv6 address counts as
        // connected; no route or server is checked.
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP))
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6)
            return true;
    }
    return false;
}

int TLinuxSystem::OSMajorVersion() const {
    utsname names{};
    if (uname(&names) != 0)
        return 0;
    // atoi reads only the leading digits of the release, so "6.8.0-45-generic" gives 6.
    return std::atoi(names.release);
}

bool TLinuxSystem::Is64Bit() const {
    utsname names{};
    if (uname(&names) != 0)
        return false;
    const std::string machine = names.machine;
    // The kernel's machine name is checked, not this program's build, so a 32-bit build running on
    // an x86_64 kernel answers true.
    for (const char* wide : {"x86_64", "aarch64", "ppc64", "ppc64le", "s390x", "riscv64", "mips64", "sparc64",
                             "loongarch64", "alpha", "ia64"}) {
        if (machine == wide)
            return true;
    }
    return false;
}

std::optional<std::string> TLinuxSystem::FileVersionText(const std::string& path) const {
    const std::optional<TFileVersion> version = ReadElfVersionNote(path);
    if (!version)
        return std::nullopt;
    return std::to_string(version->Major) + "." + std::to_string(version->Minor) + "." +
           std::to_string(version->Release) + "." + std::to_string(version->Build);
}

} // namespace cv
