#include "TStoreFixture.h"

#include "core/uConfig.h"
#include "core/uConfigTable.h"
#include "core/uLogger.h"
#include "core/uPaths.h"
#include "core/uServices.h"
#include "core/uUReg.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

using namespace cv;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

const std::vector<std::string> LoggedNames = {
    "automaticupdate",     "updatecheckinterval", "retryinterval",   "updateserverurl",
    "updateuseproxy",      "updateproxyurl",      "updateproxyport", "updateuseproxyauth",
    "updateproxyusername", "updateproxypassword", "loglevel",        "logforceflush",
    "lastupdatecheck",     "productname",         "uinteract"};

// A log line made of the fixed text and the store's refusal.
auto Refused(const std::string& prefix) {
    return ::testing::AllOf(::testing::StartsWith(prefix), ::testing::EndsWith("write refused"));
}

TRegValue Text(const std::string& text) {
    return TRegValue::String(text);
}

class ConfigTest : public test::TStoreFixture {
protected:
    // Every logged root setting present, with values that differ from the built-in ones.
    void StoreFullConfiguration(std::uint8_t loglevel = 0) {
        FReg.WriteBool("", "automaticupdate", false);
        FReg.WriteInteger("", "updatecheckinterval", 2);
        FReg.WriteInteger("", "retryinterval", 45);
        FReg.WriteString("", "updateserverurl", "https://updates.example/cv.xml");
        FReg.WriteBool("", "updateuseproxy", true);
        FReg.WriteString("", "updateproxyurl", "proxy.example");
        FReg.WriteInteger("", "updateproxyport", 3128);
        FReg.WriteBool("", "updateuseproxyauth", true);
        FReg.WriteString("", "updateproxyusername", "pu");
        FReg.WriteString("", "updateproxypassword", "pp");
        FReg.WriteInteger("", "loglevel", loglevel);
        FReg.WriteBool("", "logforceflush", true);
        FReg.WriteDateTime("", "lastupdatecheck", TDateTime(46000.25));
        FReg.WriteString("", "productname", "My Updater");
        FReg.WriteBool("", "uinteract", false);
    }

    TUReg FReg;
};

// An empty update server URL does not split, so the address-family choice falls back to IPv4.
const std::string NoServerWarning = "GetIPVersionFromHost -> CVNet: CrackURL failed. Falling back to IPv4.";

std::vector<std::string> ExpectedWarnings() {
    std::vector<std::string> lines;
    for (const std::string& name : LoggedNames)
        lines.push_back("Unable to read setting for \"" + name + "\", falling back to default.");
    lines.push_back(NoServerWarning);
    return lines;
}

} // namespace

TEST_F(ConfigTest, FreshStoreWarnsForEachSettingInOrderAndSavesEverything) {
    LoadConfig();
    EXPECT_EQ(LogLines("WARNING"), ExpectedWarnings());
    EXPECT_THAT(LogLines("ERROR"), IsEmpty());

    EXPECT_EQ(Config().productname, "CVUpdater");
    EXPECT_EQ(Raw("", "productname"), Text("CVUpdater"));
    EXPECT_EQ(Raw("", "automaticupdate"), TRegValue::Dword(1));
    EXPECT_EQ(Raw("", "updatecheckinterval"), TRegValue::Dword(1));
    EXPECT_EQ(Raw("", "retryinterval"), TRegValue::Dword(30));
    EXPECT_EQ(Raw("", "updateserverurl"), Text(""));
    EXPECT_EQ(Raw("", "updateproxyport"), TRegValue::Dword(0));
    EXPECT_EQ(Raw("", "updateproxypassword"), Text(""));
    EXPECT_EQ(Raw("", "loglevel"), TRegValue::Dword(1));
    EXPECT_EQ(Raw("", "lastupdatecheck"), TRegValue::Binary(std::vector<std::uint8_t>(8, 0)));
    EXPECT_EQ(Raw("", "uinteract"), TRegValue::Dword(1));
    EXPECT_EQ(Raw("", "msilog"), TRegValue::Dword(0));
    for (const std::string& name : LoggedNames)
        EXPECT_TRUE(Raw("", name)) << name;
    // Never written by the save.
    for (const std::string name : {"testmode", "productversion", "savedusername", "insecuretls"})
        EXPECT_FALSE(Raw("", name)) << name;
    EXPECT_FALSE(FRegistry.KeyExists(HKCU, Key("DOCSTORE")));

    // A second load finds everything and warns only that there is no server to ask about.
    FLog.Reset();
    LoadConfig();
    EXPECT_THAT(LogLines("WARNING"), ElementsAre(NoServerWarning));
}

TEST_F(ConfigTest, LoadAndSaveLogTheirStepsInOrder) {
    LoadConfig(); // threshold DEBUG from the fixture until loglevel is read
    const std::vector<std::string> lines = LogLines();
    // Once the first setting is in place the log follows loglevel 1, which silences the debug lines
    // of the save and of the end of the load.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines.front(), "[DEBUG]\tAbout to load configuration from registry.");

    FLog.Reset();
    Config().loglevel = 0;
    SaveConfig();
    EXPECT_THAT(LogLines(), ElementsAre("[DEBUG]\tAbout to save configuration to registry.",
                                        "[DEBUG]\tFinished saving configuration to registry."));
    EXPECT_EQ(Logger().Threshold(), 0);

    FLog.Reset();
    LoadConfig();
    EXPECT_THAT(LogLines(), ElementsAre("[DEBUG]\tAbout to load configuration from registry.",
                                        "[WARNING]\t" + NoServerWarning,
                                        "[DEBUG]\tFinished loading configuration from registry."));
}

TEST_F(ConfigTest, AServiceThatIsNotSetFailsLoudlyInsteadOfBeingSkipped) {
    const std::vector<std::pair<std::string, std::function<void()>>> unset = {
        {"Registry", [] { Services().Registry = nullptr; }},
        {"System", [] { Services().System = nullptr; }},
        {"AddressProbe", [] { Services().AddressProbe = nullptr; }},
        {"Autostart", [] { Services().Autostart = nullptr; }},
    };
    const TServices all = Services();
    for (const auto& [name, clear] : unset) {
        for (const auto& [operation, run] : std::vector<std::pair<std::string, void (*)()>>{
                 {"LoadConfig", &LoadConfig}, {"SaveConfig", &SaveConfig}}) {
            if (operation == "SaveConfig" && name == "AddressProbe")
                continue; // the save asks nobody about the server
            Services() = all;
            Config().autostart = true; // the save then needs the executable's path
            clear();
            try {
                run();
                ADD_FAILURE() << operation << " ran without the " << name << " service";
            } catch (const EServiceNotSet& error) {
                EXPECT_THAT(error.what(), ::testing::HasSubstr(name)) << operation;
            }
        }
    }
}

TEST_F(ConfigTest, AddressFamilyOfTheUpdateServerIsProbedAtLoad) {
    StoreFullConfiguration();
    FAddressProbe.Answer = 10;
    LoadConfig();
    EXPECT_TRUE(PreferIPv6);
    EXPECT_EQ(FAddressProbe.Hosts, std::vector<std::string>{"updates.example"});
    EXPECT_THAT(LogLines("INFO"),
                ElementsAre("GetIPVersionFromHost -> CVNet: Server supports IPv4 & IPv6. Setting to IPv6."));
}

TEST_F(ConfigTest, StoreLackingOnlySilentValuesLoadsWithoutWarningAndWithoutSave) {
    StoreFullConfiguration();
    LoadConfig();
    EXPECT_THAT(LogLines("WARNING"), IsEmpty());
    EXPECT_THAT(LogLines(), ElementsAre("[DEBUG]\tAbout to load configuration from registry.",
                                        "[DEBUG]\tFinished loading configuration from registry."));
    EXPECT_FALSE(Raw("", "msilog")) << "a save would have written msilog";

    const TConfig& c = Config();
    EXPECT_FALSE(c.automaticupdate);
    EXPECT_EQ(c.updatecheckinterval, 2);
    EXPECT_EQ(c.retryinterval, 45);
    EXPECT_EQ(c.updateserverurl, "https://updates.example/cv.xml");
    EXPECT_TRUE(c.updateuseproxy);
    EXPECT_EQ(c.updateproxyurl, "proxy.example");
    EXPECT_EQ(c.updateproxyport, 3128);
    EXPECT_TRUE(c.updateuseproxyauth);
    EXPECT_EQ(c.updateproxyusername, "pu");
    EXPECT_EQ(c.updateproxypassword, "pp");
    EXPECT_EQ(c.loglevel, 0);
    EXPECT_TRUE(c.logforceflush);
    EXPECT_EQ(c.lastupdatecheck, TDateTime(46000.25));
    EXPECT_EQ(c.productname, "My Updater");
    EXPECT_FALSE(c.uinteract);
    EXPECT_FALSE(c.testmode);
    EXPECT_EQ(c.productversion, "");
    EXPECT_EQ(c.docstore.username, "");
    EXPECT_FALSE(c.msilog);
    EXPECT_FALSE(c.insecuretls);
}

TEST_F(ConfigTest, SilentValuesAreReadWhenPresent) {
    StoreFullConfiguration();
    FReg.WriteBool("", "testmode", true);
    FReg.WriteString("", "productversion", "6.2.0.1");
    FReg.WriteBool("", "insecuretls", true);
    FReg.WriteBool("", "msilog", true);
    FReg.WriteString("", "savedusername", "alice");
    FReg.WriteString("DOCSTORE", "server", "\\\\host@ssl\\docstore");
    FReg.WriteString("DOCSTORE", "username", "alice");
    FReg.WriteString("DOCSTORE", "password", "dpw");
    FReg.WriteString("DOCSTORE", "driveletter", "Z:");
    FReg.WriteBool("DOCSTORE", "startup", true);
    FReg.WriteBool("DOCSTORE", "connected", true);
    LoadConfig();
    const TConfig& c = Config();
    EXPECT_TRUE(c.testmode);
    EXPECT_EQ(c.productversion, "6.2.0.1");
    EXPECT_TRUE(c.insecuretls);
    EXPECT_TRUE(c.msilog);
    EXPECT_EQ(c.savedusername, "alice");
    EXPECT_EQ(c.docstore.server, "\\\\host@ssl\\docstore");
    EXPECT_EQ(c.docstore.username, "alice");
    EXPECT_EQ(c.docstore.password, "dpw");
    EXPECT_EQ(c.docstore.driveletter, "Z:");
    EXPECT_TRUE(c.docstore.startup);
    EXPECT_TRUE(c.docstore.connected);
    EXPECT_FALSE(PreferIPv6);
}

TEST_F(ConfigTest, LogSettingsReachTheLogAsSoonAsTheyAreRead) {
    StoreFullConfiguration(3);
    // Missing after loglevel: its warning falls below the threshold just read.
    FRegistry.DeleteValue(HKCU, Key(), "uinteract");
    LoadConfig();
    EXPECT_EQ(Logger().Threshold(), 3);
    EXPECT_THAT(LogLines(), ElementsAre("[DEBUG]\tAbout to load configuration from registry."));
    EXPECT_EQ(Raw("", "uinteract"), TRegValue::Dword(1)) << "saved all the same";
}

// One damaged value must not cost the user the settings stored after it: the proxy and its password
// come later in the table than the server URL.
TEST_F(ConfigTest, StringOfAnotherKindFallsBackAloneAndTheSaveReplacesOnlyIt) {
    StoreFullConfiguration();
    SetRaw("", "updateserverurl", TRegValue::Dword(5));
    LoadConfig();
    EXPECT_THAT(LogLines("ERROR"),
                ElementsAre("Error loading configuration: Invalid data type for 'updateserverurl'",
                            "Falling back to default settings."));
    EXPECT_THAT(LogLines("WARNING"), ElementsAre(NoServerWarning));
    const TConfig& c = Config();
    EXPECT_EQ(c.updateserverurl, "");
    // Read before and after the damaged value.
    EXPECT_FALSE(c.automaticupdate);
    EXPECT_EQ(c.retryinterval, 45);
    EXPECT_TRUE(c.updateuseproxy);
    EXPECT_EQ(c.updateproxyurl, "proxy.example");
    EXPECT_EQ(c.updateproxyport, 3128);
    EXPECT_EQ(c.updateproxyusername, "pu");
    EXPECT_EQ(c.updateproxypassword, "pp");
    EXPECT_EQ(c.lastupdatecheck, TDateTime(46000.25));
    EXPECT_EQ(c.productname, "My Updater");
    EXPECT_FALSE(c.uinteract);
    // The save replaced the number and kept everything else.
    EXPECT_EQ(Raw("", "updateserverurl"), Text(""));
    EXPECT_EQ(Raw("", "updateproxyurl"), Text("proxy.example"));
    EXPECT_EQ(Raw("", "updateproxyport"), TRegValue::Dword(3128));
    EXPECT_EQ(Raw("", "productname"), Text("My Updater"));
    EXPECT_EQ(FReg.ReadString("", "updateproxypassword"), "pp");

    // The next load finds nothing to complain about.
    const std::size_t errors = LogLines("ERROR").size();
    LoadConfig();
    EXPECT_EQ(LogLines("ERROR").size(), errors);
    EXPECT_EQ(Config().updateproxypassword, "pp");
}

// Several damaged values each fall back on their own, with the two lines for each.
TEST_F(ConfigTest, EachDamagedValueFallsBackOnItsOwn) {
    StoreFullConfiguration();
    SetRaw("", "updateproxyurl", TRegValue::Dword(1));
    SetRaw("", "productname", TRegValue::Binary({1, 2}));
    LoadConfig();
    EXPECT_THAT(LogLines("ERROR"),
                ElementsAre("Error loading configuration: Invalid data type for 'updateproxyurl'",
                            "Falling back to default settings.",
                            "Error loading configuration: Invalid data type for 'productname'",
                            "Falling back to default settings."));
    const TConfig& c = Config();
    EXPECT_EQ(c.updateproxyurl, "");
    EXPECT_EQ(c.productname, ValuesWhenMissing().productname);
    EXPECT_EQ(c.updateserverurl, "https://updates.example/cv.xml");
    EXPECT_EQ(c.updateproxypassword, "pp");
    EXPECT_FALSE(c.uinteract);
    EXPECT_EQ(Raw("", "productname"), Text(ValuesWhenMissing().productname));
    EXPECT_EQ(Raw("", "updateproxyurl"), Text(""));
}

TEST_F(ConfigTest, NumbersOfAnotherKindReadAsTheirFallbacks) {
    StoreFullConfiguration();
    SetRaw("", "loglevel", Text("2"));
    SetRaw("", "retryinterval", Text("45"));
    SetRaw("", "automaticupdate", Text("yes"));
    LoadConfig();
    EXPECT_EQ(Config().loglevel, 255);
    EXPECT_EQ(Config().retryinterval, -1);
    EXPECT_FALSE(Config().automaticupdate);
    EXPECT_THAT(LogLines("ERROR"), IsEmpty());
}

TEST_F(ConfigTest, DocstoreIsSavedOnlyFromVersionSixWithAUserName) {
    struct Case {
        int OSMajor;
        std::string User;
        bool Written;
    };
    for (const Case& k :
         {Case{5, "alice", false}, Case{6, "", false}, Case{6, "alice", true}, Case{10, "a", true}}) {
        FRegistry.DeleteKey(HKCU, Key("DOCSTORE"));
        FSystem.OSMajor = k.OSMajor;
        LoadConfig();
        EXPECT_EQ(Config().osmajorversion, k.OSMajor);
        Config().docstore = {"\\\\srv\\docstore", k.User, "dpw", "Y:", true, false};
        SaveConfig();
        EXPECT_EQ(FRegistry.KeyExists(HKCU, Key("DOCSTORE")), k.Written) << k.OSMajor << " " << k.User;
        if (k.Written) {
            std::vector<std::string> names;
            for (const auto& [name, value] : FRegistry.EnumValues(HKCU, Key("DOCSTORE")))
                names.push_back(name);
            EXPECT_THAT(names, ElementsAre("server", "username", "crypted", "password", "driveletter",
                                           "startup", "connected"));
            EXPECT_EQ(FReg.ReadString("DOCSTORE", "password"), "dpw");
            EXPECT_TRUE(FReg.ReadBool("DOCSTORE", "startup"));
        }
    }
}

TEST_F(ConfigTest, AutostartEntryFollowsTheSetting) {
    const std::filesystem::path entry = FProfile.ConfigHome() / "autostart" / "CVUpdater.desktop";
    LoadConfig();
    EXPECT_FALSE(Config().autostart);
    EXPECT_FALSE(std::filesystem::exists(entry.parent_path())) << "off and absent: nothing written";

    Config().autostart = true;
    SaveConfig();
    EXPECT_EQ(test::ReadFileText(entry),
              "[Desktop Entry]\nType=Application\nName=CVUpdater\nExec=/opt/calvarin/bin/cvupdater\n");

    Config().autostart = false;
    LoadConfig();
    EXPECT_TRUE(Config().autostart);

    Config().autostart = false;
    SaveConfig();
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_THAT(LogLines("ERROR"), IsEmpty());
}

TEST_F(ConfigTest, AutostartFailuresAreLogged) {
    // A file where the autostart folder belongs.
    test::WriteFileText(FProfile.ConfigHome() / "autostart", "");
    Config().autostart = true;
    SaveConfig();
    const std::vector<std::string> errors = LogLines("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::StartsWith("Unable to store autostart information: "));

    FLog.Reset();
    std::filesystem::remove(FProfile.ConfigHome() / "autostart");
    std::filesystem::create_directories(FProfile.ConfigHome() / "autostart" / "CVUpdater.desktop" / "x");
    Config().autostart = false;
    SaveConfig();
    ASSERT_EQ(LogLines("ERROR").size(), 1u);
    EXPECT_THAT(LogLines("ERROR")[0], ::testing::StartsWith("Unable to store autostart information: "));
}

TEST_F(ConfigTest, ARefusedWriteEndsTheSaveWithOneErrorLine) {
    Config().loglevel = 0;
    Config().autostart = true;
    Config().osmajorversion = 6;
    Config().docstore.username = "alice";
    RefuseWritesOf("updateproxyurl");
    SaveConfig();
    EXPECT_THAT(LogLines("ERROR"), ElementsAre(Refused("Error saving configuration: ")));
    EXPECT_TRUE(Raw("", "updateuseproxy")) << "written before the refusal";
    for (const std::string name : {"updateproxyurl", "updateproxyport", "uinteract", "msilog"})
        EXPECT_FALSE(Raw("", name)) << name << " comes after the refusal";
    EXPECT_FALSE(FRegistry.KeyExists(HKCU, Key("DOCSTORE")));
    EXPECT_TRUE(FAutostart.Exists()) << "the autostart entry is stored all the same";
    EXPECT_EQ(LogLines().back(), "[DEBUG]\tFinished saving configuration to registry.");
}

TEST_F(ConfigTest, RefusedWritesOfSingleValuesAreLoggedAndKeepMemory) {
    RefuseWritesOf("lastupdatecheck");
    SaveLastCheckTime(TDateTime(46002.0));
    EXPECT_EQ(Config().lastupdatecheck, TDateTime(46002.0));
    EXPECT_THAT(LogLines(), ElementsAre(Refused("[ERROR]\tError saving last update check time: ")));

    FLog.Reset();
    RefuseWritesOf("password");
    Config().docstore.username = "old";
    SaveCredentials("https://srv", "alice", "pw");
    EXPECT_THAT(LogLines(), ElementsAre(Refused("[ERROR]\tuConfig.SaveConfig: ")));
    EXPECT_EQ(Config().docstore.username, "old") << "the steps after the failing one are skipped";
    EXPECT_FALSE(FRegistry.KeyExists(HKCU, Key("DOCSTORE")));

    FLog.Reset();
    SaveCredentialsDocstore("https://srv", "alice", "pw");
    EXPECT_THAT(LogLines(), ElementsAre(Refused("[ERROR]\tuConfig.SaveCredentialsDocstore: ")));
}

TEST(XdgAutostartTest, ExecValueQuotesAndEscapesAsDesktopEntriesDemand) {
    struct Case {
        std::string Path, Exec;
    };
    for (const Case& c : {
             Case{"/opt/cv/cvupdater", "/opt/cv/cvupdater"},
             Case{"/opt/my apps/cvupdater", "\"/opt/my apps/cvupdater\""},
             Case{"/opt/100%/cv", "/opt/100%%/cv"},
             Case{"/opt/a$b/cv", "\"/opt/a\\\\$b/cv\""},
             Case{"/opt/a\\b/cv", "\"/opt/a\\\\\\\\b/cv\""},
             Case{"/opt/\"q\"/cv", "\"/opt/\\\\\"q\\\\\"/cv\""},
         })
        EXPECT_EQ(TXdgAutostart::ExecValue(c.Path), c.Exec) << c.Path;
}

TEST_F(ConfigTest, SaveLastCheckTimeStoresTheTimeAlone) {
    SaveLastCheckTime(TDateTime(46001.5));
    EXPECT_EQ(Config().lastupdatecheck, TDateTime(46001.5));
    EXPECT_EQ(FReg.ReadDateTime("", "lastupdatecheck"), TDateTime(46001.5));
    EXPECT_EQ(FRegistry.EnumValues(HKCU, Key()).size(), 1u);
    EXPECT_THAT(LogLines(), ElementsAre("[DEBUG]\tSuccessfully stored last update check time."));
}

TEST_F(ConfigTest, SaveCredentialsRemembersThemForTheServerAndTheDocstore) {
    SaveCredentials("https://srv", "alice", "pw1");
    EXPECT_EQ(FReg.ReadString("SESSIONS\\https://srv", "username"), "alice");
    EXPECT_EQ(Raw("SESSIONS\\https://srv", "password"), Text(ScramblePassword("pw1")));
    EXPECT_EQ(FReg.ReadString("DOCSTORE", "username"), "alice");
    EXPECT_EQ(FReg.ReadString("DOCSTORE", "password"), "pw1");
    EXPECT_EQ(Config().docstore.username, "alice");
    EXPECT_EQ(Config().docstore.password, "pw1");
    EXPECT_THAT(LogLines(), ElementsAre("[DEBUG]\tSuccessfully stored credentials for https://srv"));

    FLog.Reset();
    SaveCredentialsDocstore("https://srv", "bob", "pw2");
    EXPECT_EQ(FReg.ReadString("Sessions\\https://srv", "username"), "bob");
    EXPECT_EQ(FReg.ReadString("SESSIONS\\https://srv", "password"), "pw2");
    EXPECT_EQ(FReg.ReadString("DOCSTORE", "password"), "pw2");
    EXPECT_EQ(Config().docstore.username, "bob");
    EXPECT_THAT(LogLines(), ElementsAre("[DEBUG]\tSuccessfully stored credentials for Docstore"));

    std::string user, password;
    EXPECT_TRUE(LoadCredentials("https://srv", user, password));
    EXPECT_EQ(user, "bob");
    EXPECT_EQ(password, "pw2");
}

TEST_F(ConfigTest, LoadCredentialsAcceptsTheSameOrAnyUserWhenNoDocstoreUser) {
    struct Case {
        std::string Cached, DocstoreUser;
        bool Result;
    };
    for (const Case& c : {Case{"alice", "alice", true}, Case{"alice", "", true}, Case{"", "", true}}) {
        FReg.WriteString("SESSIONS\\https://srv", "username", c.Cached);
        FReg.WriteString("SESSIONS\\https://srv", "password", "pw");
        Config().docstore.username = c.DocstoreUser;
        std::string user = "?", password = "?";
        EXPECT_EQ(LoadCredentials("https://srv", user, password), c.Result)
            << c.Cached << "/" << c.DocstoreUser;
        EXPECT_EQ(user, c.Cached);
        EXPECT_EQ(password, "pw");
    }
    std::string user = "?", password = "?";
    EXPECT_FALSE(LoadCredentials("https://other", user, password));
    EXPECT_EQ(user, "?");
}

TEST_F(ConfigTest, LoadCredentialsOfAnotherUserClearsEverythingFetchedWithThem) {
    FReg.WriteString("SESSIONS\\https://srv", "username", "alice");
    FReg.WriteString("SESSIONS\\https://srv", "password", "pw");
    FReg.WriteString("SESSIONS\\ftp://other", "username", "alice");
    Config().docstore.username = "Alice"; // the comparison heeds letter case
    test::WriteFileText(AppPaths().UpdateDocumentPath, "<Products/>");
    test::WriteFileText(AppPaths().DownloadFolder + "package.msi", "x");
    std::filesystem::create_directories(AppPaths().DownloadFolder + "sub/deeper");

    std::string user, password;
    EXPECT_FALSE(LoadCredentials("https://srv", user, password));
    EXPECT_FALSE(FRegistry.KeyExists(HKCU, Key("SESSIONS\\https://srv")));
    EXPECT_TRUE(FRegistry.KeyExists(HKCU, Key("SESSIONS\\ftp://other")));
    EXPECT_FALSE(std::filesystem::exists(AppPaths().UpdateDocumentPath));
    EXPECT_TRUE(std::filesystem::is_directory(AppPaths().DownloadFolder));
    EXPECT_TRUE(std::filesystem::is_empty(AppPaths().DownloadFolder));
    EXPECT_THAT(LogLines(), ElementsAre("[DEBUG]\tSuccessfully cleared credentials for https://srv"));
}

TEST_F(ConfigTest, ClearCredentialsLogsAlsoWhenNothingWasCached) {
    ClearCredentials("https://none");
    EXPECT_THAT(LogLines(), ElementsAre("[DEBUG]\tSuccessfully cleared credentials for https://none"));
}

TEST_F(ConfigTest, SkippedUpdatesCompareVersionsWithoutLetterCase) {
    const std::string code = "{0A1B2C3D-0000-1111-2222-333344445555}";
    SkipUpdate(code, "6.20.0 Beta1");
    struct Case {
        std::string Version;
        bool Skipped;
    };
    for (const Case& c : {Case{"6.20.0 Beta1", true}, Case{"6.20.0 BETA1", true}, Case{"6.20.0 beta1", true},
                          Case{"6.20.0 Beta2", false}, Case{"6.20.1 Beta1", false}, Case{"6.20.0", false}})
        EXPECT_EQ(cv::IsSkipped(code, c.Version), c.Skipped) << c.Version;
    // The upgrade code names the value without regard to case; a newer skip replaces the entry.
    EXPECT_TRUE(cv::IsSkipped("{0a1b2c3d-0000-1111-2222-333344445555}", "6.20.0 beta1"));
    SkipUpdate(code, "6.21.0");
    EXPECT_FALSE(cv::IsSkipped(code, "6.20.0 Beta1"));
    EXPECT_TRUE(cv::IsSkipped(code, "6.21.0"));
    EXPECT_EQ(SkippedCount(), 1);
}

TEST_F(ConfigTest, SkippedListCountsAndClearsItsValuesButKeepsTheKey) {
    EXPECT_EQ(SkippedCount(), 0);
    EXPECT_EQ(ClearSkipped(), 0);
    EXPECT_FALSE(FRegistry.KeyExists(HKCU, Key("BLACKLIST"))) << "counting and clearing create nothing";

    SkipUpdate("{A}", "1.0");
    SkipUpdate("{B}", "2.0");
    EXPECT_FALSE(cv::IsSkipped("{C}", "3.0"));
    EXPECT_EQ(SkippedCount(), 2);
    EXPECT_EQ(ClearSkipped(), 2);
    EXPECT_EQ(SkippedCount(), 0);
    EXPECT_TRUE(FRegistry.KeyExists(HKCU, Key("BLACKLIST")));
    EXPECT_FALSE(cv::IsSkipped("{A}", "1.0"));
}

TEST_F(ConfigTest, PlainPasswordsOfAFirstStartAreScrambledInRootAndDocstore) {
    StoreFullConfiguration();
    SetRaw("", "UpdateProxyPassword", Text("proxy secret"));
    SetRaw("DOCSTORE", "PASSWORD", Text("doc secret"));
    FRegistry.DeleteValue(HKCU, Key(), "crypted");
    LoadConfig();
    EXPECT_EQ(Config().updateproxypassword, "proxy secret");
    EXPECT_EQ(Config().docstore.password, "doc secret");
    EXPECT_EQ(Raw("", "updateproxypassword"), Text(ScramblePassword("proxy secret")));
    EXPECT_EQ(Raw("DOCSTORE", "password"), Text(ScramblePassword("doc secret")));
    EXPECT_EQ(Raw("", "crypted"), Text("1337"));
    EXPECT_EQ(Raw("DOCSTORE", "crypted"), Text("1337"));
}
