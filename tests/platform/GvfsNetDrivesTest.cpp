// The network drives against the real WebDAV client: GVfs in a session of the test's own, and an
// rclone WebDAV server on loopback.
#include "platform/linux/TGvfsNetDrives.h"

#include "support/TChildProcess.h"
#include "support/TOwnSession.h"
#include "support/TTempProfile.h"
#include "support/TTestCertificate.h"
#include "support/TWebDavTestServer.h"
#include "support/uLoopbackPorts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace cv;
using test::InOwnSession;
using test::TSessionBus;

namespace {

const std::string User = "docuser";
// A space and a colon reach the server unchanged. (Letters beyond ASCII do not: the WebDAV client
// sends basic credentials in ISO-8859-1.)
const std::string Password = "pa ss:word";
const std::string FileText = "Docstore test file\n";
// UNC paths in the Windows form; "@ssl" after the host asks for HTTPS on the same share.
const std::string HttpPath = R"(\\127.0.0.1\docstore)";
const std::string HttpsPath = R"(\\127.0.0.1@ssl\docstore)";

// Serves docstore/readme.txt inside the share and notes.txt as a plain file at the root, which
// AMissingShareIsABadNetworkName uses as a path that names a file, not a folder. Given a
// certificate, the server answers HTTPS instead of plain HTTP.
test::TWebDavTestOptions ServerOptions(const test::TTestCertificate* certificate = nullptr) {
    test::TWebDavTestOptions options;
    options.User = User;
    options.Password = Password;
    options.Files = {{"docstore/readme.txt", FileText}, {"notes.txt", "not a share\n"}};
    options.Certificate = certificate;
    return options;
}

// The test server listens on one port, so it serves as both the HTTP and the HTTPS port; which
// scheme is tried follows from "@ssl" in the path. The 30 s timeout bounds each connect, and the
// silent-server case lowers it.
TGvfsNetDrivesOptions DrivesFor(int port, bool insecureTls = false) {
    TGvfsNetDrivesOptions options;
    options.HttpPort = port;
    options.HttpsPort = port;
    options.InsecureTls = insecureTls;
    options.Timeout = std::chrono::seconds(30);
    return options;
}

// For a failure message: what GIO said.
std::string Why() {
    return "GIO: " + TGvfsNetDrives::LastGioMessage();
}

// The drive's folder needs GVfs's file system in user space.
bool FuseUsable() {
    // Tests that read through a drive folder check this first, skip only those reads, and report
    // the skip with NoFuse at their end.
    return access("/dev/fuse", R_OK | W_OK) == 0 && std::filesystem::exists("/usr/libexec/gvfsd-fuse");
}
constexpr const char* NoFuse = "no usable /dev/fuse or gvfsd-fuse here: the drive folders were not checked";

std::string ReadThroughDrive(char letter, const std::string& file) {
    // The drive folder sits in the session's table folder (see
    // LivesInTheCurrentSessionsRuntimeFolder); reading through it goes over FUSE to the server.
    return test::ReadFileText(std::filesystem::path(TGvfsNetDrives::DriveFolder(letter)) / file);
}

// Every byte the drive table holds on disk.
std::string TableBytes() {
    std::string bytes;
    std::error_code ec;
    // A missing table folder sets ec and leaves the loop empty, giving an empty string instead of
    // an exception.
    for (const auto& item : std::filesystem::directory_iterator(TGvfsNetDrives::TableFolder(), ec)) {
        // Links are skipped, so only the table's own files are read, never a file a link points
        // to.
        if (item.is_regular_file() && !item.is_symlink())
            bytes += test::ReadFileText(item.path());
    }
    return bytes;
}

// A mount of the server is gone when credentials count again: an existing mount would be reused
// without asking for them.
void ExpectServerUnmounted(int port, const std::string& path = HttpPath) {
    // A fresh object tries a wrong password: a surviving mount would be reused and the connect
    // would succeed, so ErrorLogonFailure shows the mount is gone. Y: keeps clear of the E: and F:
    // the tests use.
    TGvfsNetDrives drives(DrivesFor(port));
    EXPECT_EQ(drives.ConnectDrive("Y:", path, User, "wrong"), TGvfsNetDrives::ErrorLogonFailure) << Why();
}

// Accepts connections into its backlog and never reads or answers.
class TSilentServer {
public:
    // Binds port 0 on loopback so the kernel picks a free port, which getsockname reads back.
    // Because of listen, connects complete into the backlog and the client then waits for an
    // answer that never comes. Any failed step throws, so a built object always has a listening
    // socket.
    TSilentServer() : FFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(FFd, 16) != 0 || getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no silent server");
        FPort = ntohs(address.sin_port);
    }
    // Copying is deleted so that the descriptor is closed by exactly one object.
    ~TSilentServer() { close(FFd); }
    TSilentServer(const TSilentServer&) = delete;
    TSilentServer& operator=(const TSilentServer&) = delete;
    int Port() const { return FPort; }

private:
    int FFd;
    int FPort = 0;
};

} // namespace

TEST(GvfsNetDrives, ConnectsReadsAndDisconnectsEvenWithAFileOpen) {
    if (!InOwnSession(TSessionBus::Private))
        return;
    test::TWebDavTestServer server(ServerOptions());
    TGvfsNetDrives drives(DrivesFor(server.Port()));
    // Nothing is mapped yet, and free letters start at D.
    ASSERT_EQ(drives.FirstFreeDriveLetter(), "D:");

    ASSERT_EQ(drives.ConnectDrive("E:", HttpPath, User, Password), 0u) << Why();
    EXPECT_EQ(drives.GetDriveConnection("E:"), HttpPath);
    // The letter matches without regard to case.
    EXPECT_EQ(drives.GetDriveConnection("e:"), HttpPath);
    EXPECT_EQ(drives.GetDriveConnection("F:"), "");
    const auto free = drives.ListFreeDriveLetters();
    EXPECT_EQ(std::count(free.begin(), free.end(), "E:"), 0);
    // The 23 letters D to Z, less E:, leave 22.
    EXPECT_EQ(free.size(), 22u);
    // D: stays first free, since E: was picked by hand.
    EXPECT_EQ(drives.FirstFreeDriveLetter(), "D:");
    // Looks for the start of the password, space included, anywhere in the table's files.
    EXPECT_EQ(TableBytes().find("pa ss"), std::string::npos) << "the password is in the drive table";
    // Another object in the same session sees the same table.
    EXPECT_EQ(TGvfsNetDrives().GetDriveConnection("E:"), HttpPath);

    const bool fuse = FuseUsable();
    // Kept open across the disconnect, which must still succeed while a file on the drive is open.
    std::ifstream open;
    if (fuse) {
        EXPECT_EQ(ReadThroughDrive('E', "readme.txt"), FileText);
        open.open(std::filesystem::path(TGvfsNetDrives::DriveFolder('E')) / "readme.txt");
        ASSERT_TRUE(open.is_open());
    }

    EXPECT_EQ(drives.DisconnectDrive("E:"), 0u) << Why();
    EXPECT_EQ(drives.GetDriveConnection("E:"), "");
    // A lookup of a letter with no drive also sets LastError to ErrorNotConnected.
    EXPECT_EQ(drives.LastError(), TGvfsNetDrives::ErrorNotConnected);
    EXPECT_EQ(drives.ListFreeDriveLetters().size(), 23u);
    // symlink_status, so that a dangling link left behind would still count as present.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(TGvfsNetDrives::DriveFolder('E'))));
    EXPECT_EQ(drives.DisconnectDrive("E:"), TGvfsNetDrives::ErrorNotConnected);
    // Shows that the disconnect also took down the server's mount, not only the table entry.
    ExpectServerUnmounted(server.Port());
    // The skip comes last, so the connect and disconnect checks above still ran; it only reports
    // that the folder reads were left out.
    if (!fuse)
        GTEST_SKIP() << NoFuse;
}

TEST(GvfsNetDrives, WrongCredentialsAreRefusedAndLeaveNothing) {
    if (!InOwnSession(TSessionBus::Private))
        return;
    test::TWebDavTestServer server(ServerOptions());
    TGvfsNetDrives drives(DrivesFor(server.Port()));
    for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{
             {User, "wrong"}, {"nobody", Password}, {User, ""}, {"", ""}, {User, Password + " "}}) {
        EXPECT_EQ(drives.ConnectDrive("E:", HttpPath, user, password), TGvfsNetDrives::ErrorLogonFailure)
            << user << " / " << password << " " << Why();
        EXPECT_EQ(drives.LastError(), TGvfsNetDrives::ErrorLogonFailure);
        EXPECT_EQ(drives.GetDriveConnection("E:"), "");
    }
    // All 23 letters are free again: no refusal left E: mapped.
    EXPECT_EQ(drives.ListFreeDriveLetters().size(), 23u);
    // The refusals left no half-made mount that would let the right password be skipped.
    EXPECT_EQ(drives.ConnectDrive("E:", HttpPath, User, Password), 0u) << Why();
    EXPECT_EQ(drives.DisconnectDrive("E:"), 0u) << Why();
}

TEST(GvfsNetDrives, AServerThatIsDownOrSilentFailsInTime) {
    if (!InOwnSession(TSessionBus::Private))
        return;
    {
        // A port from FreeLoopbackPort with no server started on it: the refused connection is a
        // bad network path.
        TGvfsNetDrives drives(DrivesFor(test::FreeLoopbackPort()));
        EXPECT_EQ(drives.ConnectDrive("E:", HttpPath, User, Password), TGvfsNetDrives::ErrorBadNetPath)
            << Why();
        EXPECT_EQ(drives.LastError(), TGvfsNetDrives::ErrorBadNetPath);
    }
    {
        TSilentServer silent;
        TGvfsNetDrivesOptions options = DrivesFor(silent.Port());
        // Shortened so the connect gives up with ErrorTimeout after about two seconds instead of
        // thirty.
        options.Timeout = std::chrono::seconds(2);
        TGvfsNetDrives drives(options);
        EXPECT_EQ(drives.ConnectDrive("E:", HttpPath, User, Password), TGvfsNetDrives::ErrorTimeout) << Why();
        EXPECT_EQ(drives.GetDriveConnection("E:"), "");
    }
    {
        // A server that goes away while connected leaves the drive mapped, as on Windows.
        test::TWebDavTestServer server(ServerOptions());
        TGvfsNetDrives drives(DrivesFor(server.Port()));
        ASSERT_EQ(drives.ConnectDrive("E:", HttpPath, User, Password), 0u) << Why();
        // The drive entry outlives the server, and disconnecting it still succeeds.
        server.Stop();
        EXPECT_EQ(drives.GetDriveConnection("E:"), HttpPath);
        EXPECT_EQ(drives.DisconnectDrive("E:"), 0u) << Why();
    }
}

TEST(GvfsNetDrives, ALetterHoldsOneDriveAndDrivesShareTheServersMount) {
    if (!InOwnSession(TSessionBus::Private))
        return;
    test::TWebDavTestServer server(ServerOptions());
    TGvfsNetDrives drives(DrivesFor(server.Port()));
    ASSERT_EQ(drives.ConnectDrive("E:", HttpPath, User, Password), 0u) << Why();
    // A taken letter is refused even for the very same path.
    EXPECT_EQ(drives.ConnectDrive("E:", HttpPath, User, Password), TGvfsNetDrives::ErrorAlreadyAssigned);
    EXPECT_EQ(drives.LastError(), TGvfsNetDrives::ErrorAlreadyAssigned);
    // The lower-case letter names the same taken drive, whatever the path.
    EXPECT_EQ(drives.ConnectDrive("e:", R"(\\127.0.0.1\other)", User, Password),
              TGvfsNetDrives::ErrorAlreadyAssigned);

    ASSERT_EQ(drives.ConnectDrive("F:", HttpPath, User, Password), 0u) << Why();
    EXPECT_EQ(drives.FirstFreeDriveLetter(), "D:");
    // 23 letters less E: and F: leave 21.
    EXPECT_EQ(drives.ListFreeDriveLetters().size(), 21u);

    // E: goes; F: keeps the server's mount, and with it its files.
    ASSERT_EQ(drives.DisconnectDrive("E:"), 0u) << Why();
    EXPECT_EQ(drives.GetDriveConnection("F:"), HttpPath);
    if (FuseUsable()) {
        // F: still reads the share's file after E: went.
        EXPECT_EQ(ReadThroughDrive('F', "readme.txt"), FileText);
    }
    // The last drive on the mount takes it down.
    ASSERT_EQ(drives.DisconnectDrive("F:"), 0u) << Why();
    ExpectServerUnmounted(server.Port());
}

TEST(GvfsNetDrives, AMissingShareIsABadNetworkName) {
    if (!InOwnSession(TSessionBus::Private))
        return;
    test::TWebDavTestServer server(ServerOptions());
    TGvfsNetDrives drives(DrivesFor(server.Port()));
    // A share the server does not have, and a name that is a file at the server's root, not a
    // folder.
    for (const std::string path : {R"(\\127.0.0.1\nothere)", R"(\\127.0.0.1\notes.txt)"}) {
        EXPECT_EQ(drives.ConnectDrive("E:", path, User, Password), TGvfsNetDrives::ErrorBadNetName)
            << path << " " << Why();
        EXPECT_EQ(drives.GetDriveConnection("E:"), "");
        // The mount made to look was taken down again.
        ExpectServerUnmounted(server.Port());
    }
    // A subfolder is refused by the path parser before any connect, so it is a bad path rather
    // than a bad share name.
    EXPECT_EQ(drives.ConnectDrive("E:", R"(\\127.0.0.1\docstore\sub)", User, Password),
              TGvfsNetDrives::ErrorBadNetPath);
}

TEST(GvfsNetDrives, AnUntrustedCertificateIsRefusedUnlessInsecureTlsIsSet) {
    if (!InOwnSession(TSessionBus::Private))
        return;
    // A certificate of the test's own, which the WebDAV client does not trust.
    test::TTestCertificate certificate;
    test::TWebDavTestServer server(ServerOptions(&certificate));
    {
        TGvfsNetDrives drives(DrivesFor(server.Port()));
        EXPECT_EQ(drives.ConnectDrive("E:", HttpsPath, User, Password),
                  TGvfsNetDrives::ErrorUntrustedCertificate)
            << Why();
        EXPECT_EQ(drives.GetDriveConnection("E:"), "");
        // Plain HTTP to the HTTPS port is no WebDAV server either.
        EXPECT_NE(drives.ConnectDrive("E:", HttpPath, User, Password), 0u);
    }
    // The same server and path, with the certificate check turned off.
    TGvfsNetDrives insecure(DrivesFor(server.Port(), true));
    ASSERT_EQ(insecure.ConnectDrive("E:", HttpsPath, User, Password), 0u) << Why();
    EXPECT_EQ(insecure.GetDriveConnection("E:"), HttpsPath);
    const bool fuse = FuseUsable();
    if (fuse) {
        EXPECT_EQ(ReadThroughDrive('E', "readme.txt"), FileText);
    }
    EXPECT_EQ(insecure.DisconnectDrive("E:"), 0u) << Why();
    if (!fuse)
        GTEST_SKIP() << NoFuse;
}

TEST(GvfsNetDrives, ADriveWhoseMountWentElsewhereIsNoLongerConnected) {
    if (!InOwnSession(TSessionBus::Private))
        return;
    test::TWebDavTestServer server(ServerOptions());
    TGvfsNetDrives drives(DrivesFor(server.Port()));
    ASSERT_EQ(drives.ConnectDrive("E:", HttpPath, User, Password), 0u) << Why();
    // The user takes the mount down in the file manager, or with gio.
    test::TChildProcess unmount(
        {"/usr/bin/gio", "mount", "-u", "dav://127.0.0.1:" + std::to_string(server.Port()) + "/"});
    ASSERT_EQ(unmount.Wait(), 0);
    // The unmount is done by another process, so the check is repeated through WaitFor rather than
    // made once.
    EXPECT_TRUE(test::WaitFor([&] { return drives.GetDriveConnection("E:").empty(); }));
    EXPECT_EQ(drives.ListFreeDriveLetters().size(), 23u);
    // The entry left behind does not block mapping E: again.
    EXPECT_EQ(drives.ConnectDrive("E:", HttpPath, User, Password), 0u) << Why();
    EXPECT_EQ(drives.DisconnectDrive("E:"), 0u) << Why();
}

TEST(GvfsNetDrives, WithoutASessionBusNothingIsPretended) {
    if (!InOwnSession(TSessionBus::None))
        return;
    test::TWebDavTestServer server(ServerOptions());
    TGvfsNetDrives drives(DrivesFor(server.Port()));
    // Without a session bus the connect fails at once, and nothing is recorded as mapped.
    EXPECT_EQ(drives.ConnectDrive("E:", HttpPath, User, Password), TGvfsNetDrives::ErrorNoNetwork);
    EXPECT_EQ(drives.LastError(), TGvfsNetDrives::ErrorNoNetwork);
    EXPECT_EQ(drives.GetDriveConnection("E:"), "");
    EXPECT_EQ(drives.DisconnectDrive("E:"), TGvfsNetDrives::ErrorNotConnected);
}

TEST(GvfsNetDrives, WithoutGvfsInTheSessionNothingIsPretended) {
    if (!InOwnSession(TSessionBus::Private))
        return;
    // Before GIO's first use: this process then keeps to the local file system.
    setenv("GIO_USE_VFS", "local", 1);
    test::TWebDavTestServer server(ServerOptions());
    TGvfsNetDrives drives(DrivesFor(server.Port()));
    // GIO then has no dav support, which the drives report as a missing web client.
    EXPECT_EQ(drives.ConnectDrive("E:", HttpPath, User, Password), TGvfsNetDrives::ErrorWebClientMissing);
    EXPECT_EQ(drives.LastError(), TGvfsNetDrives::ErrorWebClientMissing);
    EXPECT_EQ(drives.GetDriveConnection("E:"), "");
}
