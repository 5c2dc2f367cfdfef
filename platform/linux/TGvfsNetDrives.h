// Network drives on Linux: GVfs, the desktop's WebDAV client, through the GIO C API. A drive letter is
// an entry of a per-session table under $XDG_RUNTIME_DIR; its folder there leads into the GVfs mount
// (through gvfs-fuse). UI thread; the blocking calls run their own main context, so that they do not
// depend on the caller's event loop and the caller's loop does not run while they wait.
#pragma once

#include "platform/INetDrives.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace cv {

struct TGvfsNetDrivesOptions {
    // Accept a server certificate that the system does not trust (the administrator's "insecuretls").
    bool InsecureTls = false;
    // The longest a connect may take; a server that accepts and never answers is given up after it.
    std::chrono::milliseconds Timeout = std::chrono::seconds(60);
    // Ports that replace HTTP's and HTTPS's own (0 keeps them). A network path carries no port, so
    // only a server on a port of its own (a test's) needs these.
    int HttpPort = 0;
    int HttpsPort = 0;
};

// Where a network path leads: \\host@ssl\share is HTTPS, \\host\share is HTTP; as with Windows'
// WebDAV client, "@port" after the host (and after "@ssl") names a port of the server's own.
struct TDavLocation {
    bool Tls = false;
    std::string Host; // lower case
    std::string Share;
    int Port = 0; // 0: the scheme's (or the options')
};

class TGvfsNetDrives : public INetDrives {
public:
    // Codes of ours beyond those the interface names.
    static constexpr std::uint32_t ErrorAccessDenied = 5;
    static constexpr std::uint32_t ErrorBadNetPath = 53;
    static constexpr std::uint32_t ErrorUnexpectedNetError = 59;
    static constexpr std::uint32_t ErrorBadNetName = 67;
    static constexpr std::uint32_t ErrorAlreadyAssigned = 85;
    static constexpr std::uint32_t ErrorBadDevice = 1200;
    static constexpr std::uint32_t ErrorNoNetwork = 1222;
    static constexpr std::uint32_t ErrorLogonFailure = 1326;
    static constexpr std::uint32_t ErrorTimeout = 1460;
    static constexpr std::uint32_t ErrorWebClientMissing = 2138;
    static constexpr std::uint32_t ErrorNotConnected = 2250;
    static constexpr std::uint32_t ErrorUntrustedCertificate = 12045;

    explicit TGvfsNetDrives(TGvfsNetDrivesOptions options = {});

    std::uint32_t ConnectDrive(const std::string& drive, const std::string& networkPath,
                               const std::string& userName, const std::string& password) override;
    std::uint32_t DisconnectDrive(const std::string& drive) override;
    std::string GetDriveConnection(const std::string& drive) override;
    std::vector<std::string> ListFreeDriveLetters() override;
    std::string FirstFreeDriveLetter() override;
    std::string SystemMessage(std::uint32_t code) override;
    std::uint32_t LastError() override;

    // GIO's own text for the last failure on this thread that came from GIO, for a diagnosis beside
    // the code; empty when the last failure did not.
    static std::string LastGioMessage();

    // The folder of the drive table: $XDG_RUNTIME_DIR/calvarin-drives, or a private folder in /tmp
    // when the session has no runtime folder.
    static std::string TableFolder();
    // The drive's folder in the table, which leads to the drive's files while it is connected.
    static std::string DriveFolder(char letter);

    // The letter of a drive text ("E:", "e:"), upper case; nothing for any other text.
    static std::optional<char> ParseDriveLetter(const std::string& drive);
    // \\host@ssl\share or \\host\share; nothing for any other form (a port, a subfolder, slashes).
    static std::optional<TDavLocation> ParseNetworkPath(const std::string& networkPath);
    // davs://host/share or dav://host/share, with the port when not 0.
    static std::string DavAddress(const TDavLocation& location, int port);
    // "D:".."Z:" without the used letters.
    static std::vector<std::string> FreeLetters(const std::set<char>& used);

private:
    TGvfsNetDrivesOptions FOptions;
};

} // namespace cv
