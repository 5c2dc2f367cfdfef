/*
 * Exercises TUReg, the settings store, over the registry backend that TStoreFixture provides. The
 * tests cover the defaults for missing values, which operations create a missing key, the stored
 * form of each value type, case-insensitive names, and password scrambling with its "crypted"
 * marker. They also cover the stop message when the store cannot be opened, and the first-read
 * conversion of plain passwords while threads and processes race on it. FReg is the object under
 * test. The fixture's Raw, SetRaw and RefuseWritesOf reach the backend directly, so a test can
 * plant or inspect stored forms without going through TUReg.
 */
#include "TStoreFixture.h"

#include "core/uUReg.h"
#include "support/TChildProcess.h"

#include <gmock/gmock.h>

#include <barrier>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

using namespace cv;
using ::testing::ElementsAre;

namespace {

class URegTest : public test::TStoreFixture {
protected:
    TUReg FReg;
};

TRegValue Text(const std::string& text) {
    return TRegValue::String(text);
}

// Encodes the same way the reader process does, so its lines compare directly; each byte becomes
// two lowercase digits, e.g. "pw-0" gives "70772d30".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

} // namespace

// Covers both the root section "" and a section that does not exist. The defaults are -1, false, 1
// January 1970 and the empty string, and none of these reads raises a stop or a message box.
TEST_F(URegTest, MissingValuesAndKeysGiveTheDefaultsWithoutAStop) {
    for (const std::string section : {"", "NOSUCH"}) {
        EXPECT_EQ(FReg.ReadInteger(section, "x"), -1);
        EXPECT_FALSE(FReg.ReadBool(section, "x"));
        EXPECT_EQ(FReg.ReadDateTime(section, "x"), TDateTime::Encode(1970, 1, 1));
        EXPECT_EQ(FReg.ReadString(section, "x"), "");
        EXPECT_EQ(FReg.ReadString(section, "password"), "");
        EXPECT_FALSE(FReg.ValueExists(section, "x"));
        EXPECT_FALSE(FReg.KeyExists(section, "x"));
    }
    EXPECT_TRUE(FStop.Texts.empty());
    EXPECT_TRUE(FBoxes.Shown.empty());
}

// ReadInteger, ValueExists and KeyExists open the key read-only and so leave it absent. The other
// four operations open it with create, which leaves an empty key behind.
TEST_F(URegTest, ReadOnlyOpeningsLeaveAMissingKeyAbsentOpeningsWithCreateMakeIt) {
    FReg.ReadInteger("RO", "x");
    FReg.ValueExists("RO", "x");
    FReg.KeyExists("RO", "x");
    EXPECT_FALSE(FRegistry.KeyExists(HKCU, Key("RO")));

    const std::vector<std::function<void(const std::string&)>> creating = {
        [&](const std::string& s) { FReg.ReadBool(s, "x"); },
        [&](const std::string& s) { FReg.ReadDateTime(s, "x"); },
        [&](const std::string& s) { FReg.ReadString(s, "x"); },
        [&](const std::string& s) { FReg.DeleteKey(s, "x"); },
    };
    int n = 0;
    for (const auto& operation : creating) {
        // A different section for each operation, so each one has to create its own key.
        const std::string section = "SESSIONS\\created" + std::to_string(n++);
        operation(section);
        EXPECT_TRUE(FRegistry.KeyExists(HKCU, Key(section))) << section;
        EXPECT_TRUE(FRegistry.EnumValues(HKCU, Key(section)).empty()) << section;
    }
}

// Integers and bools are stored as DWORDs, with -5 becoming 2^32 - 5 = 0xFFFFFFFB. Dates are
// stored as 8 binary bytes. Reads with "INT", "On" and "TEXT" show that value names match
// regardless of letter case.
TEST_F(URegTest, ValuesRoundTripInTheirStoredForms) {
    FReg.WriteInteger("", "int", -5);
    FReg.WriteBool("", "on", true);
    FReg.WriteBool("", "off", false);
    FReg.WriteString("", "text", "8-bit \xe4 text");
    // 2 February 2012 12:00 is the double 40941.5.
    FReg.WriteDateTime("", "when", TDateTime(40941.5));

    EXPECT_EQ(Raw("", "int"), TRegValue::Dword(0xFFFFFFFBu));
    EXPECT_EQ(Raw("", "on"), TRegValue::Dword(1));
    EXPECT_EQ(Raw("", "off"), TRegValue::Dword(0));
    EXPECT_EQ(Raw("", "text"), Text("8-bit \xe4 text"));
    EXPECT_EQ(Raw("", "when"), TRegValue::Binary({0, 0, 0, 0, 0xB0, 0xFD, 0xE3, 0x40}));

    EXPECT_EQ(FReg.ReadInteger("", "INT"), -5);
    EXPECT_TRUE(FReg.ReadBool("", "On"));
    EXPECT_FALSE(FReg.ReadBool("", "off"));
    EXPECT_EQ(FReg.ReadString("", "TEXT"), "8-bit \xe4 text");
    EXPECT_EQ(FReg.ReadDateTime("", "when"), TDateTime(40941.5));
    EXPECT_TRUE(FReg.ValueExists("", "When"));
    EXPECT_FALSE(FRegistry.GetValue(HKCU, Key(""), "crypted")) << "no password, no marker";
}

// Any 8 bytes may stand in the store: those that are no usable day read as the type's zero.
TEST_F(URegTest, DateTimesThatAreNoDayReadAsZero) {
    // Plants the raw bytes of a double directly, bypassing TUReg's writer.
    const auto bytesOf = [](double days) {
        std::vector<std::uint8_t> bytes(8);
        std::memcpy(bytes.data(), &days, 8); // little-endian, as the store keeps it
        return bytes;
    };
    for (double days : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300}) {
        SetRaw("", "lastupdatecheck", TRegValue::Binary(bytesOf(days)));
        // NaN, both infinities and ±1e300 read as 0.0, whereas a missing value reads as the 1970
        // default.
        EXPECT_EQ(FReg.ReadDateTime("", "lastupdatecheck").Value(), 0.0) << days;
    }
    SetRaw("", "lastupdatecheck", TRegValue::Binary(bytesOf(46000.25)));
    EXPECT_EQ(FReg.ReadDateTime("", "lastupdatecheck").Value(), 46000.25);
}

// A string is never parsed as a number, so "12" gives -1. A DWORD or a binary value shorter than 8
// bytes read as a date gives UnixEpochDateTime.
TEST_F(URegTest, ValuesOfAnotherKind) {
    SetRaw("", "text", Text("12"));
    SetRaw("", "number", TRegValue::Dword(7));
    SetRaw("", "short", TRegValue::Binary({1, 2, 3}));
    SetRaw("", "expand", TRegValue::String("%HOME%\\x", TRegType::ExpandSz));

    EXPECT_EQ(FReg.ReadInteger("", "text"), -1);
    EXPECT_FALSE(FReg.ReadBool("", "text"));
    EXPECT_TRUE(FReg.ReadBool("", "number")) << "any non-zero number is true";
    EXPECT_EQ(FReg.ReadDateTime("", "number"), UnixEpochDateTime);
    EXPECT_EQ(FReg.ReadDateTime("", "short"), UnixEpochDateTime);
    EXPECT_EQ(FReg.ReadString("", "expand"), "%HOME%\\x") << "returned unexpanded";
    EXPECT_TRUE(FReg.ValueExists("", "short"));
    // A DWORD read as text throws ERegistryError, and the message names the value. Unlike an
    // unopenable store, this does not raise a stop.
    try {
        FReg.ReadString("", "number");
        ADD_FAILURE() << "a number read as text must fail";
    } catch (const ERegistryError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("number"));
    }
    EXPECT_TRUE(FStop.Texts.empty());
}

// Section and key names compare without regard to case. DeleteKey removes the key together with
// its subkeys but keeps the parent, and deleting an absent key is quiet.
TEST_F(URegTest, KeyExistsAndDeleteKeyWorkOnSubkeysWithEverythingBelow) {
    FReg.WriteString("SESSIONS\\https://a", "username", "u");
    FReg.WriteString("SESSIONS\\https://a\\deeper", "x", "y");
    EXPECT_TRUE(FReg.KeyExists("", "SESSIONS\\https://a"));
    EXPECT_TRUE(FReg.KeyExists("Sessions", "HTTPS://A"));
    FReg.DeleteKey("Sessions", "https://a");
    EXPECT_FALSE(FReg.KeyExists("SESSIONS", "https://a"));
    EXPECT_FALSE(FRegistry.KeyExists(HKCU, Key("SESSIONS\\https://a\\deeper")));
    EXPECT_TRUE(FRegistry.KeyExists(HKCU, Key("SESSIONS")));
    FReg.DeleteKey("SESSIONS", "https://a"); // absent: no error
    EXPECT_TRUE(FStop.Texts.empty());
}

// Only the exact names password and updateproxypassword, in any case, are scrambled and get the
// marker. Names that merely contain them, such as "proxypassword", are stored plain.
TEST_F(URegTest, PasswordNamesAreScrambledInAnyLetterCaseOthersNever) {
    for (const std::string name : {"password", "Password", "UPDATEPROXYPASSWORD", "UpdateProxyPassword"}) {
        const std::string section = "S_" + name;
        FReg.WriteString(section, name, "secret");
        EXPECT_EQ(Raw(section, name), Text("rIWtDpjU")) << name;
        EXPECT_EQ(Raw(section, "crypted"), Text("1337")) << name;
        EXPECT_EQ(FReg.ReadString(section, name), "secret") << name;
    }
    for (const std::string name : {"passwords", "mypassword", "proxypassword", "username"}) {
        const std::string section = "T_" + name;
        FReg.WriteString(section, name, "secret");
        EXPECT_EQ(Raw(section, name), Text("secret")) << name;
        EXPECT_FALSE(Raw(section, "crypted")) << name;
        EXPECT_EQ(FReg.ReadString(section, name), "secret") << name;
    }
}

TEST_F(URegTest, EmptyPasswordIsStoredPlainAndLeavesTheMarkerAlone) {
    FReg.WriteString("", "updateproxypassword", "");
    EXPECT_EQ(Raw("", "updateproxypassword"), Text(""));
    EXPECT_FALSE(Raw("", "crypted"));
    EXPECT_EQ(FReg.ReadString("", "updateproxypassword"), "");

    // A marked key keeps its marker when an empty password is written.
    FReg.WriteString("DOCSTORE", "password", "x");
    // Overwriting with an empty password stores it plain, yet the key's marker set by the earlier
    // write survives.
    FReg.WriteString("DOCSTORE", "password", "");
    EXPECT_EQ(Raw("DOCSTORE", "crypted"), Text("1337"));
    EXPECT_EQ(FReg.ReadString("DOCSTORE", "password"), "");
}

// The first read of a plain password in an unmarked key rewrites it scrambled and sets the marker;
// the second read must then unscramble it back to the same text.
TEST_F(URegTest, PlainPasswordIsConvertedByItsFirstRead) {
    SetRaw("DOCSTORE", "Password", Text("plain text"));
    SetRaw("DOCSTORE", "updateproxypassword", Text("other"));
    EXPECT_EQ(FReg.ReadString("DOCSTORE", "password"), "plain text");
    EXPECT_EQ(Raw("DOCSTORE", "password"), Text(ScramblePassword("plain text")));
    EXPECT_EQ(Raw("DOCSTORE", "crypted"), Text("1337"));
    EXPECT_EQ(FReg.ReadString("DOCSTORE", "password"), "plain text");
    // Only the value being read is converted; the other one now reads as scrambled text.
    EXPECT_EQ(Raw("DOCSTORE", "updateproxypassword"), Text("other"));

    // Reading a missing password of an unmarked key marks it all the same.
    EXPECT_EQ(FReg.ReadString("", "updateproxypassword"), "");
    // The marker is written even though no password value exists, and none is created.
    EXPECT_EQ(Raw("", "crypted"), Text("1337"));
    EXPECT_FALSE(Raw("", "updateproxypassword"));
}

// Under the marker, stored texts of one to three characters unscramble to the empty string.
TEST_F(URegTest, ShortScrambledTextReadsAsEmpty) {
    for (const std::string stored : {"a", "ab", "abc"}) {
        SetRaw("", "crypted", Text("1337"));
        SetRaw("", "password", Text(stored));
        EXPECT_EQ(FReg.ReadString("", "password"), "") << stored;
    }
}

TEST_F(URegTest, AnUnopenableStoreStopsEveryOperationThatNeedsItsKey) {
    // Tests run as root, so permission bits block nothing: a file stands where the hive's folder goes.
    const std::filesystem::path folder = FRegistry.HivePath(HKCU).parent_path();
    // Replacing the hive's folder with a plain file makes every opening of the store fail.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder.parent_path());
    test::WriteFileText(folder, "not a folder");

    EXPECT_FALSE(FReg.KeyExists("", "x"));
    EXPECT_FALSE(FReg.ValueExists("", "x"));
    EXPECT_EQ(FReg.ReadInteger("", "x"), -1);
    // Read-only operations fail quietly with their defaults; only operations that open with create
    // or write stop.
    EXPECT_TRUE(FStop.Texts.empty());

    struct Case {
        std::function<void()> Operation;
        int Number;
    };
    // The number at the end of the stop text identifies the kind of operation: 2 for creating
    // reads, 4 for writes and 5 for DeleteKey.
    const std::vector<Case> cases = {
        {[&] { FReg.ReadBool("", "x"); }, 2},
        {[&] { FReg.ReadDateTime("", "x"); }, 2},
        {[&] { FReg.ReadString("", "x"); }, 2},
        {[&] { FReg.WriteInteger("", "x", 1); }, 4},
        {[&] { FReg.WriteBool("", "x", true); }, 4},
        {[&] { FReg.WriteDateTime("", "x", TDateTime(1.0)); }, 4},
        {[&] { FReg.WriteString("", "password", "p"); }, 4},
        {[&] { FReg.DeleteKey("", "x"); }, 5},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so each case sees only its own message.
        FStop.Texts.clear();
        EXPECT_THROW(c.Operation(), EFatalStop);
        EXPECT_THAT(FStop.Texts,
                    ElementsAre("Sorry, can't open the registry. Maybe I have no rights to open it ? " +
                                std::to_string(c.Number)));
    }
}

// The refusal matches the name regardless of case ("Refused"). It surfaces as ERegistryError, and
// other values stay writable.
TEST_F(URegTest, AWriteRefusedAfterOpeningReachesTheCallerWithoutAStop) {
    RefuseWritesOf("refused");
    EXPECT_THROW(FReg.WriteString("", "refused", "x"), ERegistryError);
    EXPECT_THROW(FReg.WriteInteger("", "Refused", 1), ERegistryError);
    FReg.WriteString("", "other", "x");
    EXPECT_EQ(FReg.ReadString("", "other"), "x");
    EXPECT_TRUE(FStop.Texts.empty());
}

// If writing the marker is refused, the conversion leaves the password plain, as though it never
// started.
TEST_F(URegTest, ARefusedConversionLeavesThePlainPasswordAndNoMarker) {
    SetRaw("DOCSTORE", "password", Text("plain"));
    RefuseWritesOf("crypted");
    EXPECT_THROW(FReg.ReadString("DOCSTORE", "password"), ERegistryError);
    EXPECT_EQ(Raw("DOCSTORE", "password"), Text("plain"));
    EXPECT_FALSE(Raw("DOCSTORE", "crypted"));
    // Likewise a password write never leaves the marker without the scrambled value.
    RefuseWritesOf("updateproxypassword");
    EXPECT_THROW(FReg.WriteString("", "updateproxypassword", "p"), ERegistryError);
    EXPECT_FALSE(Raw("", "updateproxypassword"));
}

// Many keys each holding an unmarked plain password, read by several readers at once: every key must
// end up scrambled exactly once and every reader must get the plain text.
class URegConversionRaceTest : public URegTest {
protected:
    // Sixty keys give the threads and processes many chances to collide on a first read.
    static constexpr int Keys = 60;
    static std::string Section(int i) { return "RACE\\k" + std::to_string(i); }
    static std::string Plain(int i) { return "pw-" + std::to_string(i); }

    void SetUp() override {
        for (int i = 0; i < Keys; ++i)
            SetRaw(Section(i), "password", Text(Plain(i)));
    }
    // A second scrambling would store a different text, so comparing with one application of
    // ScramblePassword catches double conversion.
    void ExpectEachScrambledOnce() {
        for (int i = 0; i < Keys; ++i) {
            EXPECT_EQ(Raw(Section(i), "password"), Text(ScramblePassword(Plain(i)))) << i;
            EXPECT_EQ(FReg.ReadString(Section(i), "password"), Plain(i)) << i;
        }
    }
};

TEST_F(URegConversionRaceTest, ThreadsNeverScrambleTwice) {
    constexpr int Readers = 4;
    // Every reader waits at the barrier before each key, so all four read the same key at the same
    // moment. Each thread has its own TUReg and its own results row, so no vector is written by
    // two threads.
    std::barrier start(Readers);
    std::vector<std::vector<std::string>> results(Readers);
    std::vector<std::thread> threads;
    for (int r = 0; r < Readers; ++r)
        threads.emplace_back([&, r] {
            TUReg reg;
            for (int i = 0; i < Keys; ++i) {
                start.arrive_and_wait();
                results[static_cast<std::size_t>(r)].push_back(reg.ReadString(Section(i), "password"));
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int r = 0; r < Readers; ++r)
        for (int i = 0; i < Keys; ++i)
            EXPECT_EQ(results[static_cast<std::size_t>(r)][static_cast<std::size_t>(i)], Plain(i));
    ExpectEachScrambledOnce();
}

TEST_F(URegConversionRaceTest, ProcessesNeverScrambleTwice) {
    // Reader processes are handed each key at the same moment.
    std::vector<std::unique_ptr<test::TChildProcess>> readers;
    for (int r = 0; r < 3; ++r) {
        // Each child runs the reader program and is ready once it prints "ready".
        readers.push_back(std::make_unique<test::TChildProcess>(std::vector<std::string>{CV_UREG_READER}));
        ASSERT_EQ(readers.back()->ReadLine(), "ready");
    }
    for (int i = 0; i < Keys; ++i) {
        // The section goes to every reader before any reply is read, so their reads of the key
        // overlap.
        for (auto& reader : readers)
            ASSERT_TRUE(reader->Write(Section(i) + "\n"));
        for (auto& reader : readers)
            EXPECT_EQ(reader->ReadLine(), Hex(Plain(i)));
    }
    for (auto& reader : readers) {
        // Closing stdin ends the reader's input loop, and it must exit with 0.
        reader->CloseStdin();
        EXPECT_EQ(reader->Wait(), 0);
    }
    ExpectEachScrambledOnce();
}
