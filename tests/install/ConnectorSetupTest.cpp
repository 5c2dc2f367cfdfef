// The mail connector's settings after its installation: what the installer properties ask for, the
// credentials cached for the update server read as stored, and every reason to skip.
#include "install/uConnectorSetup.h"

#include "core/uConfig.h"
#include "core/uServices.h"
#include "core/uUReg.h"
#include "platform/linux/TSqliteRegistry.h"
#include "support/TLogCapture.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

namespace cv {
namespace {

// The fixture wires only the settings store into the services; each test starts with a secure
// update-server address carrying a port and a path, and with an empty log.
class ConnectorSetupTest : public test::TServicesFixture {
protected:
    void SetUp() override {
        Services().Registry = &Registry;
        Config().updateserverurl = "https://updates.example.invalid:8443/cv/update.xml";
        Log.Reset();
    }
    // What the download worker caches after a successful authentication.
    void CacheCredentials(const std::string& server, const std::string& user, const std::string& password) {
        // Written through TUReg, whose stored password differs from the given text, as the profile
        // test below checks.
        TUReg().WriteString("SESSIONS\\" + server, "username", user);
        TUReg().WriteString("SESSIONS\\" + server, "password", password);
    }
    // Reads the raw value past TUReg, so the password comes back in its stored form; a missing or
    // non-string value reads as empty.
    std::string Stored(const std::string& key, const std::string& name) {
        const auto value = Registry.GetValue(THive::CurrentUser, key, name);
        return value && value->IsString() ? value->AsString() : "";
    }
    std::vector<std::string> Debug() const { return Log.Lines("DEBUG"); }

    test::TTempProfile Profile;
    TSqliteRegistry Registry;
    test::TLogCapture Log;
};

TEST_F(ConnectorSetupTest, ProfileNameIsThePropertysValueAsTheInstallerReadsIt) {
    // The name comes only from the uppercase key, quoted or bare, and ends at the closing quote or
    // the next space; an empty or missing value and the lowercase key all give empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"CVCREATEIMAPACCOUNT=\"TRUE\" CVPROFILENAME=\"Outlook\" REBOOT=ReallySuppress", "Outlook"},
        {"CVCREATEIMAPACCOUNT=\"true\" CVPROFILENAME=\"Outlook\"", "Outlook"},
        {"CVPROFILENAME=\"My Profile\" REBOOT=ReallySuppress", "My Profile"},
        {"A=1 CVPROFILENAME=\"My Profile\"", "My Profile"},
        {"CVPROFILENAME=Work REBOOT=ReallySuppress", "Work"},
        {"CVPROFILENAME=\"\" REBOOT=ReallySuppress", ""},
        {"CVCREATEIMAPACCOUNT=\"true\" REBOOT=ReallySuppress", ""},
        {"cvprofilename=\"Outlook\"", ""},
        {"", ""},
    };
    for (const auto& [params, name] : cases)
        EXPECT_EQ(GetProfileName(params), name) << params;
}

// The key matches in any letter case, but the value must be a quoted true, also in any case.
TEST_F(ConnectorSetupTest, AccountRequestIgnoresLetterCaseButNeedsTheQuotedTrue) {
    EXPECT_TRUE(GetCreateImap("X=1 CVCREATEIMAPACCOUNT=\"TRUE\""));
    EXPECT_TRUE(GetCreateImap("cvcreateimapaccount=\"true\""));
    EXPECT_FALSE(GetCreateImap("CVCREATEIMAPACCOUNT=true"));
    EXPECT_FALSE(GetCreateImap("CVCREATEIMAPACCOUNT=\"false\""));
}

TEST_F(ConnectorSetupTest, CachedCredentialsGoUnderTheProfileWithTheServerWithoutPortOrPath) {
    // The session key is scheme and host only, with no port or path, matching what the setup
    // derives from the configured address.
    CacheCredentials("https://updates.example.invalid", "anna", "s3cret pass");
    const std::string scrambled =
        Stored(TUReg::SectionPath("SESSIONS\\https://updates.example.invalid"), "password");
    ASSERT_FALSE(scrambled.empty());

    // The profile key then holds fixed settings, the cached user name, the password in its stored
    // form, the scheme-and-host address in three entries, and activate as DWORD 1.
    SetUpConnectorProfile("CVCREATEIMAPACCOUNT=\"TRUE\" CVPROFILENAME=\"My Profile\" REBOOT=ReallySuppress");

    const std::string key = "Software\\Calvarin\\cvdesk\\My Profile";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"context", "servlet"},
        {"crypted", "1337"},
        {"modappointments", "y"},
        {"modcontacts", "y"},
        {"modtasks", "y"},
        {"password", scrambled},
        {"pushport", "44335"},
        {"udptimeout", "900000"},
        {"username", "anna"},
        {"cvip", "https://updates.example.invalid"},
        {"puship", "https://updates.example.invalid"},
        {"xmlrpcip", "https://updates.example.invalid"},
    };
    for (const auto& [name, data] : expected)
        EXPECT_EQ(Stored(key, name), data) << name;
    EXPECT_EQ(Registry.GetValue(THive::CurrentUser, key, "activate"), TRegValue::Dword(1));
    EXPECT_NE(scrambled, "s3cret pass") << "the connector gets the stored, scrambled form";

    // The debug lines trace each step in order, with the password shown only as asterisks.
    const std::vector<std::string> expectedLines = {
        "Installed program was the CVbridge for MS Outlook - Check if we can automatically set the CVbridge "
        "profile",
        "IMAP account was created automatically",
        "Used profile name was: My Profile",
        "Trying to crack UpdateURL to get scheme and hostname",
        "Cracking UpdateURL was successful",
        "found scheme is: https",
        "found server is: updates.example.invalid",
        "Trying to get CVbridge credentials",
        "Username is: anna",
        "Password is: ********",
        "Set automatic profile for CVbridge",
    };
    EXPECT_EQ(Debug(), expectedLines);
    EXPECT_EQ(Log.Text().find(scrambled), std::string::npos) << "the log never carries the password";
}

TEST_F(ConnectorSetupTest, EachReasonToSkipIsLoggedAndWritesNothing) {
    struct TCase {
        std::string Params;
        bool Cached;
        std::string Url;
        std::string LastLine;
    };
    // Each case breaks one precondition: no account request, a missing or empty profile name, no
    // cached credentials, or an address that does not parse; each ends the debug log with its own
    // reason and writes no connector key.
    const std::string request = "CVCREATEIMAPACCOUNT=\"true\" ";
    const std::vector<TCase> cases = {
        {"CVPROFILENAME=\"Outlook\"", true, "",
         "No automatic IMAP account was created, so we can not set the "
         "CVbridge profile autmatically"},
        {request + "REBOOT=ReallySuppress", true, "",
         "No profile name was given (CVPROFILENAME), so we can not set the CVbridge profile automatically"},
        {request + "CVPROFILENAME=\"\"", true, "",
         "No profile name was given (CVPROFILENAME), so we can not set the CVbridge profile automatically"},
        {request + "CVPROFILENAME=\"Outlook\"", false, "",
         "Can not set CVbridge profile because of missing credentials"},
        {request + "CVPROFILENAME=\"Outlook\"", true,
         "::not a url::", "Cracking UpdateURL failed, can not created CVbridge profile"},
    };
    for (const TCase& c : cases) {
        // Deletes the tree first so each round starts without a connector key from an earlier one.
        Registry.DeleteKey(THive::CurrentUser, "Software\\Calvarin");
        if (c.Cached)
            CacheCredentials("https://updates.example.invalid", "anna", "pw");
        // An empty Url keeps the fixture's address, which is restored at the end of each round.
        if (!c.Url.empty())
            Config().updateserverurl = c.Url;
        Log.Reset();

        SetUpConnectorProfile(c.Params);

        ASSERT_FALSE(Debug().empty());
        EXPECT_EQ(Debug().back(), c.LastLine) << c.Params;
        EXPECT_FALSE(Registry.KeyExists(THive::CurrentUser, "Software\\Calvarin\\cvdesk")) << c.Params;
        Config().updateserverurl = "https://updates.example.invalid:8443/cv/update.xml";
    }
}

TEST_F(ConnectorSetupTest, NoCachedCredentialsNamesBothMissingValues) {
    // With nothing cached, both missing values are logged before the final reason.
    SetUpConnectorProfile("CVCREATEIMAPACCOUNT=\"true\" CVPROFILENAME=\"Outlook\"");
    const auto lines = Debug();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"No user name was found", "No password was found",
                                        "Can not set CVbridge profile because of missing credentials"}));
}

} // namespace
} // namespace cv
