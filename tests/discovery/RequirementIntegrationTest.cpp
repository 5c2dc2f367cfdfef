// The requirement test of a product against the real settings store in a temporary profile.
#include "discovery/uXMLProducts.h"

#include "core/uServices.h"
#include "discovery/uConvert.h"
#include "platform/linux/TSqliteRegistry.h"
#include "support/TLogCapture.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

using namespace cv;

namespace {

// Key that SetUp fills with one value of each registry type. The cases also query a sibling
// "Missing" key, which is never created.
const std::string MachineKey = "Software\\Calvarin\\Requirement";

// Each test gets a fresh temporary profile and a fresh TSqliteRegistry, installed as
// Services().Registry. The requirement code under test reads the settings through that pointer.
class RequirementIntegrationTest : public test::TServicesFixture {
protected:
    // Seeds the store so each comparison rule meets one kind of data. DWORDs are compared as
    // numbers and plain strings bytewise. ExpandSz, MultiString and Binary values are ones the
    // cases expect to count as having no comparable data. One key in each other hive lets the
    // roots hkcu, hkcr and hku find something.
    void SetUp() override {
        FRegistry.emplace();
        // Services() keeps a plain pointer into the optional. After any later emplace it must be
        // set again, as NeverWritesTheRegistry does.
        Services().Registry = &*FRegistry;
        IRegistry& reg = *FRegistry;
        reg.CreateKey(THive::LocalMachine, MachineKey);
        // The empty name is the key's default value. The "valueexist" case with ValueName "" finds
        // it.
        reg.SetValue(THive::LocalMachine, MachineKey, "", TRegValue::String("default"));
        reg.SetValue(THive::LocalMachine, MachineKey, "One", TRegValue::Dword(1));
        reg.SetValue(THive::LocalMachine, MachineKey, "Nine", TRegValue::Dword(9));
        // The cases expect this DWORD to read as signed -1. It equals "-1", "0" is greater than
        // it, and "-2" is less than it.
        reg.SetValue(THive::LocalMachine, MachineKey, "AllBits", TRegValue::Dword(0xFFFFFFFFu));
        reg.SetValue(THive::LocalMachine, MachineKey, "Text1", TRegValue::String("1"));
        reg.SetValue(THive::LocalMachine, MachineKey, "Text01", TRegValue::String("01"));
        reg.SetValue(THive::LocalMachine, MachineKey, "Mixed", TRegValue::String("Abc"));
        // Same text as Text1 but of expand type. "valueequalto 1" is false here, while it is true
        // for Text1.
        reg.SetValue(THive::LocalMachine, MachineKey, "Expand", TRegValue::String("1", TRegType::ExpandSz));
        reg.SetValue(THive::LocalMachine, MachineKey, "Multi", TRegValue::MultiString({"1"}));
        // Binary data has no comparable form. "valuegreaterthan Bin 0" is true because a side with
        // no data makes the attribute count as greater.
        reg.SetValue(THive::LocalMachine, MachineKey, "Bin", TRegValue::Binary({1, 0, 0, 0}));
        reg.CreateKey(THive::CurrentUser, "Software\\Calvarin\\UserOnly");
        reg.CreateKey(THive::ClassesRoot, ".msi");
        reg.CreateKey(THive::Users, "S-1-5-18\\Software");
    }

    // Writes a one-product update.xml in the profile root and returns that product. Each call
    // overwrites the same file, so a loop can call it once per case. The log lines the tests
    // expect name this file.
    TXMLProduct Product(const std::string& requirement) {
        const auto path = FProfile.Root() / "update.xml";
        // The requirement text goes in unescaped, so callers must pass well-formed XML.
        test::WriteFileText(path, "<Products><Product>" + requirement + "</Product></Products>");
        return LoadProductList(path.string()).Product(0);
    }

    test::TTempProfile FProfile;
    // Optional so that a test can close the store and reopen it with emplace().
    std::optional<TSqliteRegistry> FRegistry;
};

// Builds one Requirement element. Value is left out only for std::nullopt; an empty string still
// writes Value="". For example, ("hklm", K, "keyexist", "", std::nullopt) gives <Requirement
// Root="hklm" Key="K" Compare="keyexist" ValueName=""/>. A keyexist case with "" passes, while the
// same case with nullopt fails.
std::string Requirement(const std::string& root, const std::string& key, const std::string& compare,
                        const std::string& valueName, const std::optional<std::string>& value) {
    std::string element = "<Requirement Root=\"" + root + "\" Key=\"" + key + "\" Compare=\"" + compare +
                          "\" ValueName=\"" + valueName + "\"";
    if (value)
        element += " Value=\"" + *value + "\"";
    return element + "/>";
}

} // namespace

// The cases show that root, compare word, key path and value name match without regard to case.
// Examples are HKCU, KeyExist, ".MSI" and "one". String data, however, compares with case
// significant. Ordering reads attribute op data: "valuelessthan Nine 5" asks whether 5 < 9, which
// is true.
TEST_F(RequirementIntegrationTest, KindsAndComparisonRules) {
    struct TCase {
        const char* Root;
        std::string Key;
        const char* Compare;
        const char* ValueName;
        std::optional<std::string> Value;
        bool Expected;
    };
    const std::string missing = "Software\\Calvarin\\Missing";
    const TCase cases[] = {
        // Key tests, including the other roots and the words' case.
        {"hklm", MachineKey, "keyexist", "", "", true},
        {"hklm", missing, "keyexist", "", "", false},
        {"HKCU", "Software\\Calvarin\\UserOnly", "KeyExist", "", "", true},
        {"hkcu", MachineKey, "keyexist", "", "", false},
        {"hkcr", ".MSI", "keyexist", "", "", true},
        {"hku", "S-1-5-18\\Software", "keyexist", "", "", true},
        {"hklm", missing, "keynotexist", "", std::nullopt, true},
        {"hklm", MachineKey, "keynotexist", "", std::nullopt, false},
        // Value presence, whatever its type; the empty name is the default value.
        {"hklm", MachineKey, "valueexist", "Bin", "", true},
        {"hklm", MachineKey, "valueexist", "", "", true},
        {"hklm", MachineKey, "valueexist", "Nothing", "", false},
        {"hklm", missing, "valueexist", "One", "", false},
        {"hklm", MachineKey, "valuenotexist", "Nothing", "", true},
        {"hklm", MachineKey, "valuenotexist", "one", "", false},
        {"hklm", missing, "valuenotexist", "One", "", true},
        // Equality against each kind of registry data.
        {"hklm", MachineKey, "valueequalto", "One", "1", true},
        {"hklm", MachineKey, "valueequalto", "Text1", "1", true},
        {"hklm", MachineKey, "valueequalto", "Text01", "1", false},
        {"hklm", MachineKey, "valueequalto", "Expand", "1", false},
        {"hklm", MachineKey, "valueequalto", "Multi", "1", false},
        {"hklm", MachineKey, "valueequalto", "Mixed", "abc", false},
        {"hklm", MachineKey, "valuenotequalto", "Mixed", "abc", true},
        {"hklm", missing, "valueequalto", "One", "1", false},
        {"hklm", missing, "valuenotequalto", "One", "1", true},
        // Left is the attribute, right the registry data; numbers compare numerically.
        {"hklm", MachineKey, "valuelessthan", "Nine", "5", true},
        {"hklm", MachineKey, "valuelessthan", "Nine", "10", false},
        {"hklm", MachineKey, "valuegreaterthan", "Nine", "10", true},
        {"hklm", MachineKey, "valuegreaterthan", "One", "0.5", false},
        {"hklm", MachineKey, "valuelessthanorequalto", "One", "1.0", true},
        {"hklm", MachineKey, "valuegreaterthanorequalto", "One", "0.999", false},
        {"hklm", MachineKey, "valuegreaterthan", "AllBits", "0", true},
        {"hklm", MachineKey, "valueequalto", "AllBits", "-1", true},
        {"hklm", MachineKey, "valuelessthan", "AllBits", "-2", true},
        // Strings compare bytewise with case significant, never numerically.
        {"hklm", MachineKey, "valuegreaterthan", "Mixed", "abc", true},
        {"hklm", MachineKey, "valuelessthan", "Text1", "01", true},
        {"hklm", MachineKey, "valuegreaterthan", "Text01", "1", true},
        // No registry data: left counts as greater.
        {"hklm", MachineKey, "valuegreaterthanorequalto", "Nothing", "0", true},
        {"hklm", MachineKey, "valuegreaterthan", "Bin", "0", true},
        {"hklm", MachineKey, "valuenotequalto", "Expand", "1", true},
        {"hklm", MachineKey, "valuelessthan", "Nothing", "0", false},
        {"hklm", MachineKey, "valuelessthanorequalto", "Nothing", "0", false},
        {"hklm", missing, "valuegreaterthan", "One", "0", false},
        {"hklm", missing, "valuelessthanorequalto", "One", "0", false},
    };
    // Each case writes and loads its own document. SCOPED_TRACE puts the element text on any
    // failure.
    for (const TCase& c : cases) {
        const std::string element = Requirement(c.Root, c.Key, c.Compare, c.ValueName, c.Value);
        SCOPED_TRACE(element);
        EXPECT_EQ(Product(element).Get_Requirement(), c.Expected);
    }
}

// The log capture starts after the product is loaded, so it holds only what Get_Requirement
// writes. Without a Value attribute the result is false even though the key exists.
TEST_F(RequirementIntegrationTest, IncompleteRequirementIsFalseEvenWhenTheKeyExists) {
    const TXMLProduct product = Product(Requirement("hklm", MachineKey, "keyexist", "", std::nullopt));
    test::TLogCapture log;
    EXPECT_FALSE(product.Get_Requirement());
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "[WARNING] update.xml contains no \"Value\" attribute in TXMLProduct.Get_RequirementData",
                  "[INFO] GetRequirementData was false in TXMLProduct.Get_Requirement"}));
}

// keynotexist is the compare word that still gets evaluated without a Value attribute. It logs one
// warning and no INFO line.
TEST_F(RequirementIntegrationTest, KeyNotExistWithoutValueLogsOneWarning) {
    const TXMLProduct product =
        Product(Requirement("hklm", "Software\\Nowhere", "keynotexist", "", std::nullopt));
    test::TLogCapture log;
    EXPECT_TRUE(product.Get_Requirement());
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"[WARNING] update.xml contains no \"Value\" attribute in "
                                        "TXMLProduct.Get_RequirementData but compare is KeyNotExist"}));
}

// Text that cannot be converted, set against a DWORD, throws EConvertError quoting the text.
// Against the string "Abc" it is an ordinary bytewise comparison: 'a' sorts after 'A', so "abc" is
// greater.
TEST_F(RequirementIntegrationTest, NonNumericValueAgainstAnIntegerIsAnError) {
    const TXMLProduct product = Product(Requirement("hklm", MachineKey, "valuegreaterthan", "Nine", "abc"));
    try {
        product.Get_Requirement();
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_NE(std::string(error.what()).find("'abc'"), std::string::npos) << error.what();
    }
    // Against a string the same text is an ordinary comparison.
    EXPECT_TRUE(
        Product(Requirement("hklm", MachineKey, "valuegreaterthan", "Mixed", "abc")).Get_Requirement());
}

TEST_F(RequirementIntegrationTest, NeverWritesTheRegistry) {
    const auto hklm = TSqliteRegistry::DefaultHivePath(THive::LocalMachine);
    const auto hkcr = TSqliteRegistry::DefaultHivePath(THive::ClassesRoot);
    // Deletes the Users hive file so the queries below meet a hive that does not exist.
    std::filesystem::remove(TSqliteRegistry::DefaultHivePath(THive::Users));
    FRegistry.emplace(); // reopen without the removed hive
    // Point Services() at the reopened store.
    Services().Registry = &*FRegistry;
    EXPECT_FALSE(Product(Requirement("hku", "S-1-5-18\\Software", "keyexist", "", "")).Get_Requirement());
    // A value comparison under a missing hive gives the same answer as under a missing key:
    // valuenotequalto is true.
    EXPECT_TRUE(Product(Requirement("hku", "S-1-5-18", "valuenotequalto", "X", "1")).Get_Requirement());
    // Reading from the missing hive must not create its file. The other two hive files must still
    // be there.
    EXPECT_FALSE(std::filesystem::exists(TSqliteRegistry::DefaultHivePath(THive::Users)));
    EXPECT_TRUE(std::filesystem::exists(hklm));
    EXPECT_TRUE(std::filesystem::exists(hkcr));
}
