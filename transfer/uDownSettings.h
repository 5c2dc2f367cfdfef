// What a download worker takes from the configuration, as one value built by its creator on the UI
// thread: the configuration is written there while transfers run, so the worker's own thread never
// reads it and keeps to the value it was given.
#pragma once

#include <cstdint>
#include <string>

namespace cv {

// The update description document is never allowed to grow past this: a server sending endless data
// must not fill the disk.
inline constexpr std::int64_t UpdateDocumentSizeLimit = 64LL * 1024 * 1024;
// A check may not keep the search busy longer than this: scheduled checks wait for it.
inline constexpr long UpdateDocumentTimeLimitSeconds = 5 * 60;
// A package transfer slower than this on average over a minute has as good as stopped.
inline constexpr std::int64_t PackageMinimumSpeed = 1024;
inline constexpr long PackageMinimumSpeedSeconds = 60;

// HTTP transfers only: FTP never goes through a proxy, and neither goes through one named in the
// environment.
struct TDownProxy {
    bool Use = false;
    std::string Host;
    std::int32_t Port = 0; // 0: libcurl's default proxy port
    bool UseAuth = false;  // basic authentication
    std::string UserName;
    std::string Password;
};

struct TDownSettings {
    // The target. Empty: the worker fetches nothing and finishes with ResultCode 0.
    std::string FileName;

    TDownProxy Proxy;
    // Switches off TLS peer and host name verification (and logs a warning each transfer).
    bool InsecureTls = false;
    // A CA bundle to trust instead of the system's store (empty: the system's).
    std::string TrustedCertificates;
    // HTTP only: the server's IPv6 address instead of its IPv4 one. FTP always uses IPv4.
    bool PreferIPv6 = false;

    // 0: none. Meant for the update description document: a transfer beyond it fails with an error
    // naming that document, and nothing received is kept under the file's name.
    std::int64_t SizeLimit = 0;
    // The transfer writes a new file beside FileName that replaces it only once the transfer has
    // completed: a failed or cancelled transfer leaves the previous file (or none). Meant for the
    // update description document; packages are written in place, because replacing a large file
    // by renaming makes the file system write it back at once.
    bool ReplaceWhole = false;
    // The product version the HTTP request names in its client query ("&version=").
    std::string ProductVersion;

    // An attempt that cannot connect within ConnectTimeoutSeconds, or that receives nothing for
    // StallSeconds, fails.
    long ConnectTimeoutSeconds = 30;
    long StallSeconds = 60;
    // 0: none. The worker gives up, without a further attempt, once its attempts together have
    // run this long, paused time not counted.
    long TimeLimitSeconds = 0;
    // 0: none. An attempt fails when it received less than MinimumSpeed bytes per second on
    // average over the last MinimumSpeedSeconds of unpaused transfer time.
    std::int64_t MinimumSpeed = 0;
    long MinimumSpeedSeconds = 60;
};

// UI thread: the settings for a transfer into fileName as the configuration (Config(), PreferIPv6)
// has them now. The document (fileName is AppPaths().UpdateDocumentPath) gets its size limit, its
// replacement whole and its time limit; every other file, a package, the minimum speed.
TDownSettings DownSettingsFromConfig(const std::string& fileName);

} // namespace cv
