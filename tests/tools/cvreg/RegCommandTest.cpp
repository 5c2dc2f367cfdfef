/*
 * Runs the pieces of cvreg inside the test process instead of spawning the program: key-name
 * parsing, command-line parsing, data parsing and printing, the command runner RunCvreg, and .reg
 * export and import. The Cvreg fixture passes its own TSqliteRegistry and two string streams to
 * RunCvreg. It can also pass a confirmation callback, which stands in for the yes/no question a
 * user at a terminal would answer. Export and import are called directly on the registry with a
 * file's text, so their exact output and error messages can be compared without touching the file
 * system.
 */
#include "platform/linux/TSqliteRegistry.h"
#include "support/TTempProfile.h"
#include "tools/cvreg/uRegCommands.h"
#include "tools/cvreg/uRegData.h"
#include "tools/cvreg/uRegExport.h"
#include "tools/cvreg/uRegImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace cv;
using namespace cv::reg;

// Root names match in either case and in both short and long form; extra backslashes are dropped;
// a leading backslash, an unknown root, a root with extra letters such as HKCUX, or a missing root
// gives nullopt.
TEST(CvregKeyName, RootsAndPaths) {
    struct TCase {
        const char* Text;
        std::optional<TRegKeyName> Expected;
    };
    const TCase cases[] = {
        {"HKCU", TRegKeyName{THive::CurrentUser, ""}},
        {"hkcu\\Software\\\\Calvarin\\", TRegKeyName{THive::CurrentUser, "Software\\Calvarin"}},
        {"HKEY_CURRENT_USER\\Software", TRegKeyName{THive::CurrentUser, "Software"}},
        {"HKLM\\Software", TRegKeyName{THive::LocalMachine, "Software"}},
        {"HKEY_LOCAL_MACHINE", TRegKeyName{THive::LocalMachine, ""}},
        {"Hkcr\\.msi", TRegKeyName{THive::ClassesRoot, ".msi"}},
        {"HKEY_CLASSES_ROOT\\x", TRegKeyName{THive::ClassesRoot, "x"}},
        {"HKU\\S-1-5-18", TRegKeyName{THive::Users, "S-1-5-18"}},
        {"HKEY_USERS", TRegKeyName{THive::Users, ""}},
        {"HKCC\\System", std::nullopt},
        {"HKCUX\\Software", std::nullopt},
        {"\\HKCU\\Software", std::nullopt},
        {"Software\\Calvarin", std::nullopt},
        {"", std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ParseKeyName(c.Text), c.Expected) << c.Text;
    // FullKeyName always writes the long root, and an empty path gives the root alone, with no
    // trailing backslash.
    EXPECT_EQ(FullKeyName({THive::LocalMachine, "A\\B"}), "HKEY_LOCAL_MACHINE\\A\\B");
    EXPECT_EQ(FullKeyName({THive::Users, ""}), "HKEY_USERS");
}

TEST(CvregCommandLine, AcceptedForms) {
    // Operations and switches ignore case, '-' works as well as '/', and the word after /d is
    // taken as data even when it looks like a switch.
    const auto add =
        ParseRegCommandLine({"ADD", "HKCU\\K", "/V", "name", "-t", "REG_DWORD", "/d", "/not/a/switch", "/F"});
    EXPECT_EQ(add.Operation, TRegOperation::Add);
    EXPECT_EQ(add.Key, (TRegKeyName{THive::CurrentUser, "K"}));
    EXPECT_EQ(add.ValueName, "name");
    EXPECT_EQ(add.TypeName, "REG_DWORD");
    EXPECT_EQ(add.Data, "/not/a/switch");
    EXPECT_TRUE(add.Force);

    const auto query = ParseRegCommandLine({"query", "HKLM\\K", "/ve"});
    EXPECT_EQ(query.Operation, TRegOperation::Query);
    // /ve gives a value name that is set but empty, while /va below leaves the value name unset.
    EXPECT_EQ(query.ValueName, "");

    const auto del = ParseRegCommandLine({"delete", "HKU\\K", "/va", "/f"});
    EXPECT_TRUE(del.AllValues);
    EXPECT_FALSE(del.ValueName);

    // For export, the file is the third positional argument, and /y sets Force.
    const auto exp = ParseRegCommandLine({"export", "HKCR\\K", "/tmp/out.reg", "/y"});
    EXPECT_EQ(exp.File, "/tmp/out.reg");
    EXPECT_TRUE(exp.Force);
}

TEST(CvregCommandLine, RejectedForms) {
    // Rejected: a missing or extra positional argument, /v without a name, /v together with /ve or
    // /va, /d given twice, /va outside delete, /t outside add, and /f for import, query or export.
    const std::vector<std::vector<std::string>> invalid = {
        {},
        {"import"},
        {"import", "a.reg", "b.reg"},
        {"import", "a.reg", "/f"},
        {"query"},
        {"query", "HKCU\\K", "/v"},
        {"query", "HKCU\\K", "/v", "a", "/ve"},
        {"query", "HKCU\\K", "/f"},
        {"query", "HKCU\\K", "extra"},
        {"add", "HKCU\\K", "/d", "1", "/d", "2"},
        {"add", "HKCU\\K", "/va"},
        {"delete", "HKCU\\K", "/v", "a", "/va"},
        {"delete", "HKCU\\K", "/t", "REG_SZ"},
        {"export", "HKCU\\K"},
        {"export", "HKCU\\K", "file", "/f"},
    };
    for (const auto& args : invalid)
        EXPECT_THROW(ParseRegCommandLine(args), EInvalidSyntax) << (args.empty() ? "" : args[0]);
    // An unknown root is a separate error from a syntax error, so cvreg can print "Invalid key
    // name."
    EXPECT_THROW(ParseRegCommandLine({"query", "HKXX\\K"}), EInvalidKeyName);
}

TEST(CvregData, ParsesEachKind) {
    // DWORD data may be decimal or hex with 0x or 0X, up to 0xFFFFFFFF; empty data gives 0.
    EXPECT_EQ(ParseValueData(TRegType::Dword, "42"), TRegValue::Dword(42));
    EXPECT_EQ(ParseValueData(TRegType::Dword, "0xFFFFFFFF"), TRegValue::Dword(0xFFFFFFFF));
    EXPECT_EQ(ParseValueData(TRegType::Dword, "0X1f"), TRegValue::Dword(31));
    EXPECT_EQ(ParseValueData(TRegType::Dword, "4294967295"), TRegValue::Dword(0xFFFFFFFF));
    EXPECT_EQ(ParseValueData(TRegType::Dword, ""), TRegValue::Dword(0));
    // Rejected: 4294967296 and 0x100000000, which are one past the largest value, a minus sign,
    // trailing letters, and a bare "0x".
    for (const char* bad : {"4294967296", "0x100000000", "-1", "12abc", "0x", "ten"})
        EXPECT_THROW(ParseValueData(TRegType::Dword, bad), EBadData) << bad;

    // Binary data is a run of hex digit pairs in either case; an odd count, a 0x prefix or spaces
    // are rejected.
    EXPECT_EQ(ParseValueData(TRegType::Binary, "00fF7a"), TRegValue::Binary({0x00, 0xFF, 0x7A}));
    EXPECT_EQ(ParseValueData(TRegType::Binary, ""), TRegValue::Binary({}));
    for (const char* bad : {"abc", "zz", "0x01", "01 02"})
        EXPECT_THROW(ParseValueData(TRegType::Binary, bad), EBadData) << bad;

    // REG_MULTI_SZ splits on the two characters backslash and zero, and a trailing separator adds
    // no empty string, so "one\\0" gives {"one"}.
    EXPECT_EQ(ParseValueData(TRegType::MultiSz, "a\\0bc\\0d"), TRegValue::MultiString({"a", "bc", "d"}));
    EXPECT_EQ(ParseValueData(TRegType::MultiSz, "one\\0"), TRegValue::MultiString({"one"}));
    // REG_SZ keeps the same two characters as they are.
    EXPECT_EQ(ParseValueData(TRegType::Sz, "C:\\0dir"), TRegValue::String("C:\\0dir"));
    EXPECT_EQ(ParseValueData(TRegType::ExpandSz, "%HOME%"), TRegValue::String("%HOME%", TRegType::ExpandSz));

    // Type names ignore case; REG_QWORD is not accepted as input.
    EXPECT_EQ(ParseTypeName("reg_expand_sz"), TRegType::ExpandSz);
    EXPECT_FALSE(ParseTypeName("REG_QWORD"));
}

TEST(CvregData, FormatsAsRegExePrints) {
    // A DWORD prints as lower-case hex without padding, so zero is "0x0"; binary prints as
    // upper-case pairs; multi-strings are joined with backslash and zero.
    EXPECT_EQ(FormatValueData(TRegValue::Dword(0xDEADBEEF)), "0xdeadbeef");
    EXPECT_EQ(FormatValueData(TRegValue::Dword(0)), "0x0");
    EXPECT_EQ(FormatValueData(TRegValue::Binary({0x0a, 0xb0, 0x00})), "0AB000");
    EXPECT_EQ(FormatValueData(TRegValue::MultiString({"a", "b"})), "a\\0b");
    EXPECT_EQ(FormatValueData(TRegValue::String("text")), "text");
    // A DWORD that does not hold four bytes falls back to printing its bytes as hex.
    EXPECT_EQ(FormatValueData(TRegValue{TRegType::Dword, {1, 2}}), "0102"); // not a real DWORD
    EXPECT_EQ(TypeName(static_cast<TRegType>(11)), "REG_QWORD");
}

namespace {

// Profile is declared before Registry, so it is constructed first and destroyed last.
class Cvreg : public ::testing::Test {
protected:
    // Clears both streams first, so Out and Err hold only this run's text; a null confirm stands
    // for having no terminal, in which case every question counts as refused.
    int Run(const std::vector<std::string>& args, const TConfirm& confirm = nullptr) {
        Out.str("");
        Err.str("");
        return RunCvreg(Registry, args, Out, Err, confirm);
    }
    // Reads from HKCU\K; the optional is empty when the value is missing.
    std::optional<TRegValue> Get(const std::string& name) {
        return Registry.GetValue(THive::CurrentUser, "K", name);
    }

    test::TTempProfile Profile;
    TSqliteRegistry Registry;
    std::ostringstream Out;
    std::ostringstream Err;
};

} // namespace

TEST_F(Cvreg, OverwritingNeedsForceOrAYes) {
    ASSERT_EQ(Run({"add", "HKCU\\K", "/v", "v", "/d", "old"}), 0);
    // Without a terminal nobody can be asked: the value stays.
    EXPECT_EQ(Run({"add", "HKCU\\K", "/v", "V", "/d", "new"}), 1);
    // The previous run used "V", yet it hit the existing "v", so value names are matched without
    // regard to case.
    EXPECT_NE(Err.str().find("ERROR: "), std::string::npos);
    EXPECT_EQ(Get("v"), TRegValue::String("old"));

    // Records the question asked; returning false answers No.
    std::string asked;
    EXPECT_EQ(Run({"add", "HKCU\\K", "/v", "v", "/d", "new"},
                  [&](const std::string& question) {
                      asked = question;
                      return false;
                  }),
              1);
    EXPECT_EQ(asked, "Value v exists, overwrite(Yes/No)? ");
    EXPECT_EQ(Get("v"), TRegValue::String("old"));

    // A callback that answers yes lets the overwrite through.
    EXPECT_EQ(Run({"add", "HKCU\\K", "/v", "v", "/d", "new"}, [](const std::string&) { return true; }), 0);
    EXPECT_EQ(Get("v"), TRegValue::String("new"));
    // /f skips the question, and the overwrite may also change the type.
    EXPECT_EQ(Run({"add", "HKCU\\K", "/v", "v", "/t", "REG_DWORD", "/d", "7", "/f"}), 0);
    EXPECT_EQ(Get("v"), TRegValue::Dword(7));
    // Out holds only the last run's message, because Run clears it first.
    EXPECT_EQ(Out.str(), "The operation completed successfully.\n");
}

TEST_F(Cvreg, AddWithoutValueCreatesTheKeyAndDataAloneSetsTheDefault) {
    // Without /v or /d, add only creates the key, including the missing parent K.
    EXPECT_EQ(Run({"add", "HKCU\\K\\Sub"}), 0);
    EXPECT_TRUE(Registry.KeyExists(THive::CurrentUser, "K\\Sub"));
    EXPECT_TRUE(Registry.EnumValues(THive::CurrentUser, "K\\Sub").empty());
    // /d without /v sets the default value, as REG_SZ because no /t is given.
    EXPECT_EQ(Run({"add", "HKCU\\K", "/d", "dflt"}), 0);
    EXPECT_EQ(Get(""), TRegValue::String("dflt"));
    // Data that does not parse fails before anything is written, so x stays absent.
    EXPECT_EQ(Run({"add", "HKCU\\K", "/v", "x", "/t", "REG_DWORD", "/d", "many"}), 1);
    EXPECT_EQ(Err.str(), "ERROR: Invalid REG_DWORD data: many\n");
    EXPECT_FALSE(Get("x"));
    // An unknown type fails even without /d.
    EXPECT_EQ(Run({"add", "HKCU\\K", "/v", "x", "/t", "REG_WHATEVER"}), 1);
    EXPECT_FALSE(Get("x"));
}

TEST_F(Cvreg, DeletingNeedsForceOrAYes) {
    Registry.CreateKey(THive::CurrentUser, "K\\Sub");
    Registry.SetValue(THive::CurrentUser, "K", "v", TRegValue::Dword(1));
    // Without /f or a callback, deleting a key is refused.
    EXPECT_EQ(Run({"delete", "HKCU\\K"}), 1);
    EXPECT_EQ(Run({"delete", "HKCU\\K", "/v", "v"}, [](const std::string&) { return false; }), 1);
    EXPECT_TRUE(Get("v"));
    // "V" finds "v", and the yes answer removes it.
    EXPECT_EQ(Run({"delete", "HKCU\\K", "/v", "V"}, [](const std::string&) { return true; }), 0);
    EXPECT_FALSE(Get("v"));
    // With the value already gone, /f only leads to the not-found error.
    EXPECT_EQ(Run({"delete", "HKCU\\K", "/v", "v", "/f"}), 1);
    EXPECT_EQ(Err.str(), std::string(NotFoundMessage) + "\n");
    EXPECT_EQ(Run({"delete", "HKCU\\K", "/f"}), 0);
    EXPECT_FALSE(Registry.KeyExists(THive::CurrentUser, "K"));
    EXPECT_EQ(Run({"delete", "HKCU", "/f"}), 1); // a hive's root stays
    EXPECT_EQ(Err.str().rfind("ERROR: ", 0), 0u);
}

TEST_F(Cvreg, ExportWritesTheRegFormat) {
    Registry.CreateKey(THive::LocalMachine, "Soft\\App\\Child");
    Registry.CreateKey(THive::LocalMachine, "Soft\\Other");
    Registry.SetValue(THive::LocalMachine, "Soft\\App", "", TRegValue::String("dflt"));
    Registry.SetValue(THive::LocalMachine, "Soft\\App", "path", TRegValue::String("C:\\\"x\""));
    Registry.SetValue(THive::LocalMachine, "Soft\\App", "n", TRegValue::Dword(0x2A));
    Registry.SetValue(THive::LocalMachine, "Soft\\App", "b", TRegValue::Binary({0xDE, 0xAD}));
    Registry.SetValue(THive::LocalMachine, "Soft\\App", "e",
                      TRegValue::String("%A%\xC3\xA9", TRegType::ExpandSz));
    Registry.SetValue(THive::LocalMachine, "Soft\\App", "m", TRegValue::MultiString({"a", "b"}));
    Registry.SetValue(THive::LocalMachine, "Soft\\App\\Child", "big",
                      TRegValue::Binary(std::vector<std::uint8_t>(30, 0xAB)));
    // The default value is written as @; a backslash or quote in a string gets a backslash before
    // it; REG_EXPAND_SZ and REG_MULTI_SZ become UTF-16LE bytes with their terminators, so "%A%"
    // plus é gives 25,00,41,00,25,00,e9,00,00,00; the 30-byte value breaks after 23 bytes with
    // ",\" and continues on a line indented by two spaces; Soft\Other is left out.
    EXPECT_EQ(ExportRegFile(Registry, {THive::LocalMachine, "Soft\\App"}),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\Soft\\App]\r\n"
              "@=\"dflt\"\r\n"
              "\"path\"=\"C:\\\\\\\"x\\\"\"\r\n"
              "\"n\"=dword:0000002a\r\n"
              "\"b\"=hex:de,ad\r\n"
              "\"e\"=hex(2):25,00,41,00,25,00,e9,00,00,00\r\n"
              "\"m\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\Soft\\App\\Child]\r\n"
              "\"big\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\\\r\n"
              "  ab,ab,ab,ab,ab,ab,ab\r\n"
              "\r\n");
}

// A name with a line break would end its line in the file, which import could then not read: the
// export refuses it and writes no file.
TEST_F(Cvreg, ExportRefusesANameWithALineBreak) {
    const std::vector<std::string> valueName = {"add", "HKCU\\K", "/v", "two\nlines", "/d", "x", "/f"};
    const std::vector<std::string> keyName = {"add", "HKCU\\K\\two\nlines", "/f"};
    // One case puts the line break in a value name, the other in a key name; each adds the name,
    // checks the export both in-process and through the command, and then deletes K so the next
    // case starts clean.
    for (const auto& add : {valueName, keyName}) {
        ASSERT_EQ(Run(add), 0);
        // Export throws ERegExportError.
        EXPECT_THROW(ExportRegFile(Registry, {THive::CurrentUser, "K"}), ERegExportError);
        const std::string file = (Profile.Root() / "k.reg").string();
        EXPECT_EQ(Run({"export", "HKCU\\K", file}), 1);
        EXPECT_NE(Err.str().find("holds a line break"), std::string::npos) << Err.str();
        // The command fails before any file is created.
        EXPECT_FALSE(std::filesystem::exists(file));
        ASSERT_EQ(Run({"delete", "HKCU\\K", "/f"}), 0);
    }
}

namespace {

// Adds the FF FE byte order mark and then a zero byte after each byte, which is correct UTF-16LE
// only for ASCII text; "A" becomes FF FE 41 00.
std::string Utf16LeFile(const std::string& ascii) {
    std::string text = "\xFF\xFE";
    for (char c : ascii) {
        text += c;
        text += '\0';
    }
    return text;
}

} // namespace

// A file as regedit writes it: UTF-16LE with its byte order mark, hex data over several lines,
// comments, deletions of keys and values.
TEST_F(Cvreg, ImportReadsTheFormsOfTheRegFormat) {
    // Below lets the test show that removing Gone also removes the keys under it.
    Registry.CreateKey(THive::CurrentUser, "K\\Gone\\Below");
    Registry.SetValue(THive::CurrentUser, "K", "old", TRegValue::Dword(1));
    // Covered in one file: a comment ending in a backslash does not continue onto the key line,
    // spaces may surround '=', "=-" deletes a value, hex data may continue onto the next line,
    // hex(b) and an empty hex: are accepted, [-key] deletes a key, and the short HKCU root is
    // allowed in a key line.
    ImportRegFile(Registry, Utf16LeFile("Windows Registry Editor Version 5.00\r\n"
                                        "\r\n"
                                        "; a comment \\\r\n"
                                        "[HKEY_CURRENT_USER\\K]\r\n"
                                        "@=\"dflt\"\r\n"
                                        "\"text\" = \"say \\\"hi\\\" C:\\\\x\"\r\n"
                                        "\"n\"=dword:0000002A\r\n"
                                        "\"old\"=-\r\n"
                                        "\"e\"=hex(2):25,00,41,00,25,00,\\\r\n"
                                        "  e9,00,00,00\r\n"
                                        "\"q\"=hex(b):01,02,03,04,05,06,07,08\r\n"
                                        "\"b\"=hex:\r\n"
                                        "\r\n"
                                        "[-HKEY_CURRENT_USER\\K\\Gone]\r\n"
                                        "\"ignored\"=\"x\"\r\n"
                                        "[HKCU\\K\\New]\r\n"));
    EXPECT_EQ(Get(""), TRegValue::String("dflt"));
    EXPECT_EQ(Get("text"), TRegValue::String("say \"hi\" C:\\x"));
    EXPECT_EQ(Get("n"), TRegValue::Dword(42));
    EXPECT_FALSE(Get("old"));
    EXPECT_EQ(Get("e"), TRegValue::String("%A%\xC3\xA9", TRegType::ExpandSz));
    EXPECT_EQ(Get("q"), (TRegValue{static_cast<TRegType>(11), {1, 2, 3, 4, 5, 6, 7, 8}}));
    EXPECT_EQ(Get("b"), TRegValue::Binary({}));
    EXPECT_FALSE(Registry.KeyExists(THive::CurrentUser, "K\\Gone"));
    EXPECT_TRUE(Registry.KeyExists(THive::CurrentUser, "K\\New"));

    // REGEDIT4 files hold 8-bit text in their hex forms.
    ImportRegFile(Registry, "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"m\"=hex(7):61,00,62,00,00\n");
    // In REGEDIT4 each hex(7) byte is one character, so 61,00,62,00,00 splits into "a" and "b".
    EXPECT_EQ(Get("m"), TRegValue::MultiString({"a", "b"}));
}

TEST_F(Cvreg, ImportOfAFileOffTheFormatChangesNothing) {
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string key = "[HKEY_CURRENT_USER\\K]\r\n\"first\"=\"1\"\r\n";
    struct TCase {
        std::string Text;
        std::string Error;
    };
    const TCase cases[] = {
        {"", "the file is empty"},
        {"[HKEY_CURRENT_USER\\K]\r\n", "line 1: the file does not start with"},
        {header + "\"v\"=\"x\"\r\n", "line 3: a value before the first key"},
        {header + "[HKEY_NOWHERE\\K]\r\n", "line 3: unknown key name"},
        {header + "[HKEY_CURRENT_USER\\K\r\n", "line 3: a key line must end with"},
        {header + key + "\"v\"=\"open\r\n", "line 5: a quoted text has no closing quote"},
        {header + key + "\"v\"=\"a\\b\"\r\n", "line 5: only"},
        {header + key + "\"v\"=\"a\" x\r\n", "line 5: text after the quoted data"},
        {header + key + "\"v\"\r\n", "line 5: \"=\" was expected"},
        {header + key + "\"v\"=dword:123456789\r\n", "line 5: dword:"},
        {header + key + "\"v\"=dword:xyz\r\n", "line 5: dword:"},
        {header + key + "\"v\"=hex:1g\r\n", "line 5: \"1g\" is no hex byte"},
        {header + key + "\"v\"=hex:100\r\n", "line 5: \"100\" is no hex byte"},
        {header + key + "\"v\"=hex:01,\r\n", "line 5: hex data ends with a comma"},
        {header + key + "\"v\"=hex(z):01\r\n", "line 5: hex( needs"},
        {header + key + "\"v\"=hex(1):61,00,00\r\n", "line 5: the text is no UTF-16LE"},
        {header + key + "\"v\"=hex(1):00,d8,00,00\r\n", "line 5: the text is no UTF-16LE"},
        {header + key + "\"v\"=string\r\n", "line 5: unknown data form"},
        {"\xFF\xFE\x41", "the file is no UTF-16LE text"},
    };
    // The failure must be an ERegFileError; any other exception escapes and fails the test.
    for (const TCase& c : cases) {
        try {
            ImportRegFile(Registry, c.Text);
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const ERegFileError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.Error, 0), 0u) << e.what();
        }
        // K never exists afterwards, even in the cases whose key line and first value were valid,
        // so a failed import writes nothing.
        EXPECT_FALSE(Registry.KeyExists(THive::CurrentUser, "K")) << c.Error;
    }
}
