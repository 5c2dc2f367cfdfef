/*
 * Checks the parts of TGvfsNetDrives that need no server. Paths in UNC form become dav or davs
 * addresses, drive letters are parsed, and free letters are listed from D to Z. Every error code
 * has a message of its own, bad input is refused before any connection, and LastError is kept per
 * thread. Tests that could touch the drive table run inside a TTempProfile, so the table folder is
 * the profile's runtime folder.
 */
#include "platform/linux/TGvfsNetDrives.h"

#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace cv;

namespace {

struct TPathCase {
    std::string Path;
    std::string Address; // with port 8443 for HTTPS, 8080 for HTTP; "" when the path is refused
};

std::string AddressOf(const std::string& path) {
    const auto location = TGvfsNetDrives::ParseNetworkPath(path);
    if (!location)
        return "";
    return TGvfsNetDrives::DavAddress(*location, location->Port != 0 ? location->Port
                                                 : location->Tls     ? 8443
                                                                     : 8080);
}

} // namespace

TEST(NetDrivesPaths, NetworkPathsBecomeWebDavAddresses) {
    for (const TPathCase& c : std::vector<TPathCase>{
             {R"(\\groupware.example.com@ssl\docstore)", "davs://groupware.example.com:8443/docstore"},
             {R"(\\Groupware.Example.COM@SSL\docstore)", "davs://groupware.example.com:8443/docstore"},
             {R"(\\groupware.example.com\docstore)", "dav://groupware.example.com:8080/docstore"},
             {R"(\\127.0.0.1\Docstore)", "dav://127.0.0.1:8080/Docstore"},
             {R"(\\gw-1_a\my docs)", "dav://gw-1_a:8080/my%20docs"},
             {R"(\\gw\100%)", "dav://gw:8080/100%25"},
             // A port of the server's own, as Windows' WebDAV client writes it.
             {R"(\\host@ssl@9443\docstore)", "davs://host:9443/docstore"},
             {R"(\\host@9080\docstore)", "dav://host:9080/docstore"},
             {R"(\\host@SSL@1\docstore)", "davs://host:1/docstore"},
             // Not one of the forms: a port in URL style or before "@ssl", a bad port, a subfolder, a
             // trailing separator, slashes, a URL.
             {R"(\\host:8443\docstore)", ""},
             {R"(\\host@8443@ssl\docstore)", ""},
             {R"(\\host@ssl@ssl\docstore)", ""},
             {R"(\\host@0\docstore)", ""},
             {R"(\\host@65536\docstore)", ""},
             {R"(\\host@80x\docstore)", ""},
             {R"(\\host@\docstore)", ""},
             {R"(\\host\docstore\sub)", ""},
             {R"(\\host\docstore\)", ""},
             {R"(\\host\)", ""},
             {R"(\\host)", ""},
             {R"(\\@ssl\docstore)", ""},
             {R"(\\\docstore)", ""},
             {R"(\host\docstore)", ""},
             {"//host/docstore", ""},
             {"https://host/docstore", ""},
             {R"(\\ho st\docstore)", ""},
             {R"(\\host\doc:store)", ""},
             {R"(\\host\doc?store)", ""},
             {"", ""},
         }) {
        EXPECT_EQ(AddressOf(c.Path), c.Address) << c.Path;
    }
}

TEST(NetDrivesPaths, WithoutAPortTheSchemesOwnIsUsed) {
    const auto location = TGvfsNetDrives::ParseNetworkPath(R"(\\gw@ssl\docstore)");
    ASSERT_TRUE(location);
    // Port 0 leaves the port out of the address, so the scheme's default applies.
    EXPECT_EQ(TGvfsNetDrives::DavAddress(*location, 0), "davs://gw/docstore");
}

TEST(NetDrivesLetters, OnlyALetterAndAColonAreADrive) {
    EXPECT_EQ(TGvfsNetDrives::ParseDriveLetter("E:"), 'E');
    EXPECT_EQ(TGvfsNetDrives::ParseDriveLetter("e:"), 'E');
    EXPECT_EQ(TGvfsNetDrives::ParseDriveLetter("Z:"), 'Z');
    // Only one ASCII letter followed by a colon passes; digits, extra characters, spaces and bytes
    // outside ASCII are refused.
    for (const char* bad : {"", "E", "EE:", "1:", "E:\\", ":E", " E:", "\xC3\x89:"})
        EXPECT_FALSE(TGvfsNetDrives::ParseDriveLetter(bad)) << bad;
}

TEST(NetDrivesLetters, FreeLettersRunFromDToZWithoutTheUsedOnes) {
    std::vector<std::string> eToY;
    for (char letter = 'E'; letter <= 'Y'; ++letter)
        eToY.push_back(std::string(1, letter) + ":");
    // A, B and C are never offered, and D and Z drop out because they are in use, leaving E to Y.
    EXPECT_EQ(TGvfsNetDrives::FreeLetters({'C', 'D', 'Z'}), eToY);

    const auto all = TGvfsNetDrives::FreeLetters({});
    // D to Z makes 23 letters.
    ASSERT_EQ(all.size(), 23u);
    EXPECT_EQ(all.front(), "D:");
    EXPECT_EQ(all.back(), "Z:");

    std::set<char> everything;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        everything.insert(letter);
    // With every letter in use the list is empty, not an error.
    EXPECT_TRUE(TGvfsNetDrives::FreeLetters(everything).empty());
}

TEST(NetDrivesMessages, EveryCodeReturnedHasATextOfItsOwn) {
    TGvfsNetDrives drives;
    std::set<std::string> texts;
    for (std::uint32_t code :
         {0u, 5u, 53u, 59u, 67u, 85u, 1200u, 1222u, 1326u, 1460u, 2138u, 2250u, 12045u}) {
        const std::string text = drives.SystemMessage(code);
        EXPECT_FALSE(text.empty()) << code;
        // The uniqueness check lets a log line tell the codes apart by their text alone.
        EXPECT_NE(text.back(), '\n') << code; // it goes into log lines and after a colon
        EXPECT_TRUE(texts.insert(text).second) << code << " shares its text: " << text;
    }
    // A code with no text of its own still gets a message that names the number.
    EXPECT_NE(drives.SystemMessage(4711).find("4711"), std::string::npos);
}

// The refusals that need no server: nothing is tried, nothing is written.
TEST(NetDrivesRefusals, BadInputFailsWithItsCodeBeforeAnyConnection) {
    test::TTempProfile profile;
    TGvfsNetDrives drives;
    struct TCase {
        std::string Drive;
        std::string Path;
        std::uint32_t Code;
    };
    // 1200 for a malformed letter, 53 for a path the parser refuses, 85 for C:, which is never
    // free, in either case.
    for (const TCase& c : std::vector<TCase>{{"E", R"(\\127.0.0.1\docstore)", 1200},
                                             {"", R"(\\127.0.0.1\docstore)", 1200},
                                             {"E:", R"(\\127.0.0.1:80\docstore)", 53},
                                             {"E:", "", 53},
                                             {"C:", R"(\\127.0.0.1\docstore)", 85},
                                             {"c:", R"(\\127.0.0.1\docstore)", 85}}) {
        EXPECT_EQ(drives.ConnectDrive(c.Drive, c.Path, "user", "password"), c.Code)
            << c.Drive << " " << c.Path;
        EXPECT_EQ(drives.LastError(), c.Code);
    }
    EXPECT_EQ(drives.DisconnectDrive("Q:"), 2250u);
    EXPECT_EQ(drives.LastError(), 2250u);
    // The letter is checked before the table, so a malformed one gives 1200, not 2250.
    EXPECT_EQ(drives.DisconnectDrive("Q"), 1200u);
    EXPECT_EQ(drives.GetDriveConnection("Q:"), "");
    EXPECT_EQ(drives.ListFreeDriveLetters(), TGvfsNetDrives::FreeLetters({}));
    EXPECT_EQ(drives.FirstFreeDriveLetter(), "D:");
    // The table folder is either absent or empty: no refusal wrote anything.
    EXPECT_FALSE(std::filesystem::exists(TGvfsNetDrives::TableFolder()) &&
                 !std::filesystem::is_empty(TGvfsNetDrives::TableFolder()));
}

TEST(NetDrivesRefusals, LastErrorBelongsToTheCallingThread) {
    test::TTempProfile profile;
    TGvfsNetDrives drives;
    ASSERT_EQ(drives.ConnectDrive("E", R"(\\h\docstore)", "", ""), 1200u);
    std::uint32_t other = 0;
    // The other thread's failure sets 53 for that thread alone; the main thread keeps its 1200.
    std::thread([&] {
        drives.ConnectDrive("E:", "bad", "", "");
        other = drives.LastError();
    }).join();
    EXPECT_EQ(other, 53u);
    EXPECT_EQ(drives.LastError(), 1200u);
}

// Read afresh: a session's folder set after the first call still counts.
TEST(NetDrivesTable, LivesInTheCurrentSessionsRuntimeFolder) {
    for (int session = 0; session < 2; ++session) {
        test::TTempProfile profile;
        // Each new profile brings its own runtime folder, and the table follows it.
        EXPECT_EQ(TGvfsNetDrives::TableFolder(), (profile.RuntimeDir() / "calvarin-drives").string());
        EXPECT_EQ(TGvfsNetDrives::DriveFolder('E'),
                  (profile.RuntimeDir() / "calvarin-drives" / "E").string());
    }
}
