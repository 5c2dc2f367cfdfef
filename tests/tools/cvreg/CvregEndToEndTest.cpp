// The real cvreg program against the registry of a throw-away profile.
#include "platform/linux/TSqliteRegistry.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared so that Run can hand the test's own environment to posix_spawn; the child then sees the
// same settings the profile made, which is why a TSqliteRegistry opened here and the spawned cvreg
// read and write the same hives.
extern char** environ;

namespace fs = std::filesystem;
using namespace cv;

namespace {

// The exact stderr text expected for a missing key or value; it is compared whole, so the trailing
// newline is part of it.
constexpr const char* NotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";

// What one run of cvreg left behind.
struct TRun {
    // The exit code, or 128 plus the signal number if cvreg was killed; for example, a kill by
    // signal 11 gives 139.
    int Exit = -1;
    // Everything cvreg wrote to stdout during this run only, because Run truncates the file first.
    std::string Out;
    std::string Err;
};

// CV_BIN_DIR comes from the build, so the binary just built is run rather than one found on PATH;
// posix_spawn does not search PATH anyway.
fs::path CvregPath() {
    return fs::path(CV_BIN_DIR) / "cvreg";
}

// Each test gets a fresh TTempProfile, so every hive starts empty and files written by one test
// never reach another.
class CvregProgram : public ::testing::Test {
protected:
    // Runs cvreg with its output in files and no terminal on its input.
    TRun Run(const std::vector<std::string>& args, const std::vector<std::string>& prefix = {}) {
        // Both capture files live in the profile and are opened with O_TRUNC, so output from an
        // earlier run cannot leak into this one.
        const fs::path out = Profile.Root() / "stdout";
        const fs::path err = Profile.Root() / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input comes from /dev/null, so cvreg has no terminal to ask a yes/no question;
        // the tests rely on this to see add, delete and export refuse without /f or /y.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string cvreg = CvregPath().string();
        // The prefix goes first, so a wrapper such as setpriv starts cvreg; with an empty prefix
        // cvreg itself is the program.
        std::vector<std::string> all = prefix;
        all.push_back(cvreg);
        all.insert(all.end(), args.begin(), args.end());
        // With prefix {"/usr/bin/setpriv", "--reuid=65534", ...} the program is setpriv, and the
        // cvreg path and its arguments follow the prefix's switches in argv.
        const std::string& program = all.front();
        // The pointers point into the strings held by all, which must outlive the posix_spawn
        // call; const_cast only matches the char* const[] signature.
        std::vector<char*> argv;
        for (const std::string& arg : all)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // posix_spawn needs argv to end with a null pointer.
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // A nonzero rc means the child could not be started at all, which is different from cvreg
        // failing with exit code 1.
        if (rc != 0)
            throw std::runtime_error("cannot start " + program);
        int status = 0;
        // Waiting until cvreg has ended guarantees the capture files are complete before they are
        // read.
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), test::ReadFileText(out),
                test::ReadFileText(err)};
    }

    test::TTempProfile Profile;
};

} // namespace

// Each kind is written with cvreg add and read back with cvreg query, and then checked directly in
// the store, so parsing, printing and storage are all covered.
TEST_F(CvregProgram, EveryValueKindRoundTrips) {
    struct TCase {
        const char* Name;
        const char* Type;
        const char* Data;    // as given to /d
        TRegValue Stored;    // what the registry then holds
        const char* Printed; // the data column of query
    };
    // The columns show how input, storage and printing differ: "4294967295" is stored as Dword
    // 0xFFFFFFFF and printed as "0xffffffff", "0x1A" prints as "0x1a", and mixed-case binary
    // "00ff7F10" prints in capitals.
    const TCase cases[] = {
        {"text", "REG_SZ", "http://host/path?a=1", TRegValue::String("http://host/path?a=1"),
         "http://host/path?a=1"},
        {"empty", "REG_SZ", "", TRegValue::String(""), ""},
        {"expand", "REG_EXPAND_SZ", "%HOME%\\bin", TRegValue::String("%HOME%\\bin", TRegType::ExpandSz),
         "%HOME%\\bin"},
        {"decimal", "REG_DWORD", "4294967295", TRegValue::Dword(0xFFFFFFFF), "0xffffffff"},
        {"hex", "REG_DWORD", "0x1A", TRegValue::Dword(26), "0x1a"},
        {"binary", "REG_BINARY", "00ff7F10", TRegValue::Binary({0x00, 0xFF, 0x7F, 0x10}), "00FF7F10"},
        {"multi", "REG_MULTI_SZ", "one\\0two\\0three", TRegValue::MultiString({"one", "two", "three"}),
         "one\\0two\\0three"},
    };
    for (const TCase& c : cases) {
        // Labels any failure inside this iteration with the case name.
        SCOPED_TRACE(c.Name);
        // Add uses the short root HKCU and query uses the long root; both reach the same key, and
        // query prints the long form.
        const TRun add =
            Run({"add", "HKCU\\Software\\Calvarin\\UPDATER", "/v", c.Name, "/t", c.Type, "/d", c.Data});
        EXPECT_EQ(add.Exit, 0) << add.Err;
        EXPECT_EQ(add.Out, "The operation completed successfully.\n");
        const TRun query = Run({"query", "HKEY_CURRENT_USER\\Software\\Calvarin\\UPDATER", "/v", c.Name});
        EXPECT_EQ(query.Exit, 0) << query.Err;
        // Query output: a blank line, the full key name, then name, type and data indented and
        // separated by four spaces each, then a blank line.
        EXPECT_EQ(query.Out, "\nHKEY_CURRENT_USER\\Software\\Calvarin\\UPDATER\n    " + std::string(c.Name) +
                                 "    " + c.Type + "    " + c.Printed + "\n\n");
    }
    // Opened only after every run; the lower-case path below still finds the key, so key lookup
    // ignores case.
    TSqliteRegistry registry;
    for (const TCase& c : cases)
        EXPECT_EQ(registry.GetValue(THive::CurrentUser, "software\\calvarin\\updater", c.Name), c.Stored)
            << c.Name;
}

TEST_F(CvregProgram, QueryPrintsTheKeyItsValuesAndItsSubkeys) {
    TSqliteRegistry registry;
    // Products lies two levels down, so query lists Installer but not Products: only direct
    // subkeys are printed.
    registry.CreateKey(THive::LocalMachine, "Software\\Calvarin\\Installer\\Products");
    registry.CreateKey(THive::LocalMachine, "Software\\Calvarin\\DOCSTORE");
    // An empty value name is the default value, which query prints as "(Default)".
    registry.SetValue(THive::LocalMachine, "Software\\Calvarin", "", TRegValue::String("default"));
    registry.SetValue(THive::LocalMachine, "Software\\Calvarin", "Level", TRegValue::Dword(255));
    // A lower-case root, a doubled backslash and a trailing backslash are all normalised, giving
    // the key name printed below.
    const TRun run = Run({"query", "hklm\\Software\\\\Calvarin\\"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // Installer comes before DOCSTORE even though "DOCSTORE" sorts first, so values and subkeys
    // come out in the order they were created, not in sorted order.
    EXPECT_EQ(run.Out, "\n"
                       "HKEY_LOCAL_MACHINE\\Software\\Calvarin\n"
                       "    (Default)    REG_SZ    default\n"
                       "    Level    REG_DWORD    0xff\n"
                       "\n"
                       "HKEY_LOCAL_MACHINE\\Software\\Calvarin\\Installer\n"
                       "HKEY_LOCAL_MACHINE\\Software\\Calvarin\\DOCSTORE\n");
    // /ve limits the output to the default value; Level and the subkey list are left out.
    const TRun byDefault = Run({"query", "HKEY_LOCAL_MACHINE\\Software\\Calvarin", "/ve"});
    EXPECT_EQ(byDefault.Out,
              "\nHKEY_LOCAL_MACHINE\\Software\\Calvarin\n    (Default)    REG_SZ    default\n\n");
    // The machine hives follow CALVARIN_MACHINE_DIR, the user's hive XDG_CONFIG_HOME.
    EXPECT_TRUE(fs::exists(Profile.MachineDir() / "registry" / "HKLM.sqlite"));
    // Only HKLM was written, so HKCU still has no such key; the two hives are separate stores.
    EXPECT_EQ(Run({"query", "HKCU\\Software\\Calvarin"}).Err, NotFound);
}

TEST_F(CvregProgram, MissingKeysAndValuesAndBadInput) {
    struct TCase {
        std::vector<std::string> Args;
        std::string Err;
    };
    // Every case must exit with 1, print exactly this error and print nothing on stdout.
    const TCase cases[] = {
        {{"query", "HKCU\\Software\\Nowhere"}, NotFound},
        {{"query", "HKCU\\Software", "/v", "nothing"}, NotFound},
        {{"query", "HKCU\\Software", "/ve"}, NotFound},
        {{"delete", "HKCU\\Software\\Nowhere", "/f"}, NotFound},
        {{"delete", "HKCU\\Software", "/v", "nothing", "/f"}, NotFound},
        {{"export", "HKCU\\Software\\Nowhere", (Profile.Root() / "x.reg").string()}, NotFound},
        {{"query", "HKCC\\Software"}, "ERROR: Invalid key name.\n"},
        {{"frobnicate", "HKCU\\Software"}, "ERROR: Invalid syntax.\nType \"cvreg /?\" for usage.\n"},
        {{"add", "HKCU\\Software", "/v", "n", "/t", "REG_DWORD", "/d", "0xZZ"},
         "ERROR: Invalid REG_DWORD data: 0xZZ\n"},
    };
    // Software exists, so the "/v nothing" and "/ve" cases fail on the missing value, not on the
    // key.
    TSqliteRegistry registry;
    registry.CreateKey(THive::CurrentUser, "Software");
    for (const TCase& c : cases) {
        const TRun run = Run(c.Args);
        // The key argument serves as the failure label.
        EXPECT_EQ(run.Exit, 1) << c.Args[1];
        EXPECT_EQ(run.Err, c.Err) << c.Args[1];
        EXPECT_EQ(run.Out, "") << c.Args[1];
    }
    // Neither a failed query nor a failed delete created the key along the way.
    EXPECT_FALSE(registry.KeyExists(THive::CurrentUser, "Software\\Nowhere"));
    // A failed export leaves no file behind.
    EXPECT_FALSE(fs::exists(Profile.Root() / "x.reg"));
}

TEST_F(CvregProgram, DeleteAllValuesKeepsTheSubkeys) {
    TSqliteRegistry registry;
    registry.CreateKey(THive::CurrentUser, "K\\Sub");
    registry.SetValue(THive::CurrentUser, "K", "a", TRegValue::Dword(1));
    registry.SetValue(THive::CurrentUser, "K", "", TRegValue::String("b"));
    registry.SetValue(THive::CurrentUser, "K\\Sub", "c", TRegValue::Dword(3));

    // Without /f, and with no terminal, cvreg cannot get a yes, so it refuses with exit code 1 and
    // removes nothing.
    const TRun refused = Run({"delete", "HKCU\\K", "/va"}); // no terminal to ask
    EXPECT_EQ(refused.Exit, 1);
    // Two values: a and the default; the value c under Sub is not counted among K's values.
    EXPECT_EQ(registry.EnumValues(THive::CurrentUser, "K").size(), 2u);

    const TRun run = Run({"delete", "HKCU\\K", "/va", "/f"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(registry.EnumValues(THive::CurrentUser, "K").empty());
    // /va removes only K's own values; the subkey and its value c survive.
    EXPECT_EQ(registry.EnumSubKeys(THive::CurrentUser, "K"), std::vector<std::string>{"Sub"});
    EXPECT_EQ(registry.GetValue(THive::CurrentUser, "K\\Sub", "c"), TRegValue::Dword(3));

    // Deleting without /v or /va removes the key together with its subkeys.
    EXPECT_EQ(Run({"delete", "HKCU\\K", "/f"}).Exit, 0);
    EXPECT_FALSE(registry.KeyExists(THive::CurrentUser, "K"));
}

TEST_F(CvregProgram, ExportWritesTheKeyAndItsSubkeys) {
    // With no /t the value is stored as REG_SZ, which the export shows as a quoted string.
    ASSERT_EQ(Run({"add", "HKCU\\Software\\Calvarin\\UPDATER", "/v", "productname", "/d", "CVUpdater"}).Exit,
              0);
    ASSERT_EQ(Run({"add", "HKCU\\Software\\Calvarin\\UPDATER\\DOCSTORE", "/v", "startup", "/t", "REG_DWORD",
                   "/d", "1"})
                  .Exit,
              0);
    // A sibling key that the export of the Calvarin key must not include.
    ASSERT_EQ(Run({"add", "HKCU\\Software\\Other", "/v", "x", "/d", "y"}).Exit, 0);
    const fs::path file = Profile.Root() / "out.reg";
    const TRun run = Run({"export", "HKCU\\Software\\Calvarin", file.string()});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    // The starting key gets its own section even though it has no values; every line ends in CRLF,
    // each key section ends with a blank line, and a dword is written as eight lower-case hex
    // digits.
    EXPECT_EQ(test::ReadFileText(file), "Windows Registry Editor Version 5.00\r\n"
                                        "\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Calvarin]\r\n"
                                        "\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Calvarin\\UPDATER]\r\n"
                                        "\"productname\"=\"CVUpdater\"\r\n"
                                        "\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Calvarin\\UPDATER\\DOCSTORE]\r\n"
                                        "\"startup\"=dword:00000001\r\n"
                                        "\r\n");
    // An existing file is only replaced with /y.
    EXPECT_EQ(Run({"export", "HKCU\\Software\\Other", file.string()}).Exit, 1);
    // The refused export left the file's earlier content as it was.
    EXPECT_NE(test::ReadFileText(file).find("Calvarin"), std::string::npos);
    EXPECT_EQ(Run({"export", "HKCU\\Software\\Other", file.string(), "/y"}).Exit, 0);
    EXPECT_NE(test::ReadFileText(file).find("\"x\"=\"y\""), std::string::npos);
}

// Whatever the store holds comes back from the exported file exactly: texts with line breaks, quotes,
// backslashes, embedded NULs and 8-bit bytes, numbers of odd sizes, types cvreg cannot add.
TEST_F(CvregProgram, ExportThenImportRestoresEveryValueKind) {
    // Type 11 is the one TypeName prints as REG_QWORD; ParseTypeName rejects that name, so cvreg
    // add could not create such a value.
    constexpr auto Qword = static_cast<TRegType>(11);
    const std::vector<std::pair<std::string, TRegValue>> values = {
        {"", TRegValue::String("default")},
        {"plain", TRegValue::String("http://host/path?a=1")},
        {"empty", TRegValue::String("")},
        {"lines", TRegValue::String("first\r\nsecond\nthird\r")},
        {"quotes \"and\" \\ slashes", TRegValue::String("C:\\dir\\\"x\"\\")},
        {"nul inside", TRegValue::String(std::string("a\0b", 3))},
        {"8-bit", TRegValue::String("caf\xe9 \xff")},
        {"utf-8", TRegValue::String("\xc3\xa9t\xc3\xa9 \xe2\x82\xac")},
        {"expand", TRegValue::String("%HOME%\\bin\n\xc3\xa9", TRegType::ExpandSz)},
        {"dword", TRegValue::Dword(0xFFFFFFFF)},
        {"odd dword", TRegValue{TRegType::Dword, {1, 2, 3}}},
        {"binary", TRegValue::Binary({0x00, 0xFF, 0x7F, 0x10})},
        {"no bytes", TRegValue::Binary({})},
        {"long", TRegValue::Binary(std::vector<std::uint8_t>(300, 0x5A))},
        {"multi", TRegValue::MultiString({"one", "two\nlines", "\xc3\xa9"})},
        {"no strings", TRegValue::MultiString({})},
        {"qword", TRegValue{Qword, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {"none", TRegValue{TRegType::None, {9}}},
    };
    // The key is left in the hive, but only the file holds it while the import runs.
    const std::string key = "Software\\Calvarin\\Round";
    {
        // This registry object is destroyed before cvreg is run.
        TSqliteRegistry registry;
        // Empty has no values and Sub only a subkey; both must still come back from the file.
        registry.CreateKey(THive::CurrentUser, key + "\\Sub\\Deeper");
        registry.CreateKey(THive::CurrentUser, key + "\\Empty");
        for (const auto& [name, value] : values)
            registry.SetValue(THive::CurrentUser, key, name, value);
        registry.SetValue(THive::CurrentUser, key + "\\Sub\\Deeper", "x", TRegValue::Dword(7));
    }
    const fs::path file = Profile.Root() / "round.reg";
    const TRun exported = Run({"export", "HKCU\\" + key, file.string()});
    ASSERT_EQ(exported.Exit, 0) << exported.Err;
    // Deleting the key first means that whatever exists after the import came from the file.
    ASSERT_EQ(Run({"delete", "HKCU\\" + key, "/f"}).Exit, 0);

    const TRun imported = Run({"import", file.string()});
    EXPECT_EQ(imported.Exit, 0) << imported.Err;
    EXPECT_EQ(imported.Out, "The operation completed successfully.\n");
    TSqliteRegistry registry;
    EXPECT_EQ(registry.EnumValues(THive::CurrentUser, key), values);
    // Subkeys come back in creation order, with Sub before Empty.
    EXPECT_EQ(registry.EnumSubKeys(THive::CurrentUser, key), (std::vector<std::string>{"Sub", "Empty"}));
    EXPECT_EQ(registry.GetValue(THive::CurrentUser, key + "\\Sub\\Deeper", "x"), TRegValue::Dword(7));
    // The file itself stays readable line by line: no line break of the data got into it raw.
    const std::string text = test::ReadFileText(file);
    // Every '\n' in the file must be preceded by '\r'; at - 1 never underflows because the file
    // starts with its header line, not with a line break.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        EXPECT_EQ(text[at - 1], '\r') << "a bare line break at " << at;

    // A file that does not follow the format changes nothing and names its line.
    test::WriteFileText(file, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + key +
                                  "]\r\n\"fresh\"=dword:1\r\n\"broken\"=\"no end\r\n");
    const TRun bad = Run({"import", file.string()});
    EXPECT_EQ(bad.Exit, 1);
    EXPECT_NE(bad.Err.find("line 5"), std::string::npos) << bad.Err;
    // "fresh" was read without error, yet it was not stored: an import that fails writes nothing.
    EXPECT_FALSE(registry.GetValue(THive::CurrentUser, key, "fresh"));
    const TRun missing = Run({"import", (Profile.Root() / "missing.reg").string()});
    EXPECT_EQ(missing.Exit, 1);
    // The error text for a missing file is only required to start with "ERROR: ".
    EXPECT_EQ(missing.Err.rfind("ERROR: ", 0), 0u);
}

TEST_F(CvregProgram, AMachineHiveWithoutWriteRightsCanBeRead) {
    {
        TSqliteRegistry registry;
        registry.CreateKey(THive::LocalMachine, "Software\\Calvarin");
        registry.SetValue(THive::LocalMachine, "Software\\Calvarin", "shared", TRegValue::String("yes"));
    }
    const fs::path folder = Profile.MachineDir() / "registry";
    std::vector<std::string> asUser;
    // Permission bits do not stop root, so the read-only modes of the else branch would not block
    // its writes.
    if (geteuid() == 0) {
        // Root may write anywhere: run cvreg as nobody, who may only read the profile.
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "setpriv is missing";
        // setpriv drops to uid and gid 65534 and clears the supplementary groups before it starts
        // cvreg.
        asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // Modes 0755 and 0644 let that user enter the folders and read the database but not write
        // to them.
        for (const fs::path& dir : {Profile.Root(), Profile.MachineDir(), folder})
            chmod(dir.c_str(), 0755);
        chmod((folder / "HKLM.sqlite").c_str(), 0644);
    } else {
        // A folder with mode 0555 accepts no new files, and a database file with mode 0444 accepts
        // no writes.
        chmod(folder.c_str(), 0555);
        chmod((folder / "HKLM.sqlite").c_str(), 0444);
    }
    // The query runs before the add, so a failed write cannot affect what the read sees.
    const TRun query = Run({"query", "HKLM\\Software\\Calvarin", "/v", "shared"}, asUser);
    const TRun add = Run({"add", "HKLM\\Software\\Calvarin", "/v", "other", "/d", "x"}, asUser);
    // Write access to the folder is restored before the checks, so the profile's files can be
    // removed later.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(query.Exit, 0) << query.Err;
    EXPECT_EQ(query.Out, "\nHKEY_LOCAL_MACHINE\\Software\\Calvarin\n    shared    REG_SZ    yes\n\n");
    // A failed write must report an error rather than succeed without storing anything.
    EXPECT_EQ(add.Exit, 1);
    EXPECT_EQ(add.Err.rfind("ERROR: ", 0), 0u) << add.Err;
    // Only the database may remain in the folder; a file left beside it by a failed write would
    // show up here.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder), fs::directory_iterator()),
              std::vector<fs::path>{folder / "HKLM.sqlite"});
}
