/*
 * Tests loading an update product list from an XML file and reading each product's values and its
 * registry requirement. The fixture writes the text to a temporary file and LoadProductList parses
 * it. TXMLProductList hands out TXMLProduct objects by index, and these read their child elements
 * only when asked, so a malformed value throws only when that value is read. A wrong root,
 * malformed XML, too many attributes on one element and entity references all surface as
 * EXMLDocError. Get_RequirementData and Get_Requirement report through log lines that the tests
 * capture and compare.
 */
#include "discovery/uXMLProducts.h"

#include "support/TLogCapture.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

using namespace cv;

namespace {

class XMLProductsTest : public ::testing::Test {
protected:
    void SetUp() override { test::TLogCapture::Bind(); }
    // Writes the text into this test's temporary directory under the given name and returns the
    // path as the string LoadProductList takes.
    std::string Write(const std::string& text, const std::string& name = "update.xml") {
        const auto path = FDir.Path() / name;
        test::WriteFileText(path, text);
        return path.string();
    }
    TXMLProductList Load(const std::string& text) { return LoadProductList(Write(text)); }
    // A document with one product holding the given child elements.
    TXMLProduct One(const std::string& children) {
        // Keeps the list in FList, replacing the one from any earlier call in the same test, and
        // returns its only product.
        FList = Load("<?xml version=\"1.0\"?><Products><Product>" + children + "</Product></Products>");
        return FList->Product(0);
    }

    test::TTempDir FDir;
    std::optional<TXMLProductList> FList;
};

// The first product fills every value and one Requirement. The second leaves ReleaseDate empty and
// omits InfoURL, Icon and InstallParams, which must all read as empty strings.
const char* const ExampleDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<Products>
  <Product>
    <Name>CVbridge for MS Outlook</Name>
    <UpgradeCode>{8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}</UpgradeCode>
    <Version>6.20.0</Version>
    <ReleaseDate>15.03.2011</ReleaseDate>
    <URL>http://127.0.0.1/files/CVbridge.msi</URL>
    <InfoURL>http://127.0.0.1/notes.html</InfoURL>
    <MD5>0123456789abcdef0123456789abcdef</MD5>
    <Icon>AAABAA==</Icon>
    <InstallParams>CVPROFILENAME="Work" CVCREATEIMAPACCOUNT="true"</InstallParams>
    <Importance>100</Importance>
    <Requirement Root="hklm" Key="Software\Calvarin\Outlook" Compare="keyexist" ValueName="" Value=""/>
  </Product>
  <Product>
    <Name>Address Book Add-in 2.1.0 beta</Name>
    <UpgradeCode>{11111111-2222-3333-4444-555555555555}</UpgradeCode>
    <Version>2.1.0 beta</Version>
    <ReleaseDate></ReleaseDate>
    <URL>http://127.0.0.1/files/AddressBook.msi</URL>
    <MD5>fedcba9876543210fedcba9876543210</MD5>
    <Importance>0</Importance>
  </Product>
</Products>
)";

} // namespace

TEST_F(XMLProductsTest, ReadsEveryTextOfTheExampleInDocumentOrder) {
    const TXMLProductList list = Load(ExampleDocument);
    ASSERT_EQ(list.Count(), 2);
    const TXMLProduct first = list.Product(0);
    EXPECT_EQ(first.Name(), "CVbridge for MS Outlook");
    EXPECT_EQ(first.UpgradeCode(), "{8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}");
    EXPECT_EQ(first.Version(), "6.20.0");
    EXPECT_EQ(first.ReleaseDate(), "15.03.2011");
    EXPECT_EQ(first.URL(), "http://127.0.0.1/files/CVbridge.msi");
    EXPECT_EQ(first.InfoURL(), "http://127.0.0.1/notes.html");
    EXPECT_EQ(first.MD5(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(first.Icon(), "AAABAA==");
    EXPECT_EQ(first.InstallParams(), "CVPROFILENAME=\"Work\" CVCREATEIMAPACCOUNT=\"true\"");
    EXPECT_EQ(first.Importance(), "100");

    const TXMLProduct second = list.Product(1);
    EXPECT_EQ(second.Name(), "Address Book Add-in 2.1.0 beta");
    EXPECT_EQ(second.ReleaseDate(), "");
    EXPECT_EQ(second.InfoURL(), "");
    EXPECT_EQ(second.Icon(), "");
    EXPECT_EQ(second.InstallParams(), "");
    EXPECT_EQ(second.Importance(), "0");
    // Product checks its index at both ends: the index equal to Count and -1 both throw
    // std::out_of_range.
    EXPECT_THROW(list.Product(2), std::out_of_range);
    EXPECT_THROW(list.Product(-1), std::out_of_range);
}

// A product holds on to the parsed document, so it can still be read after the list that produced
// it has been destroyed.
TEST_F(XMLProductsTest, ProductKeepsTheDocumentAlive) {
    std::optional<TXMLProductList> list = Load(ExampleDocument);
    const TXMLProduct product = list->Product(1);
    list.reset();
    EXPECT_EQ(product.Version(), "2.1.0 beta");
}

TEST_F(XMLProductsTest, ValueElementShapes) {
    struct TCase {
        const char* Children;
        const char* Expected; // nullptr: reading Name fails
    };
    // A value is the text of the first child with exactly that name, with entities and CDATA
    // resolved and whitespace kept; a missing or empty element gives "". An element, a comment or
    // a second text node inside the value makes reading it throw.
    const TCase cases[] = {
        {"", ""},
        {"<Name/>", ""},
        {"<Name></Name>", ""},
        {"<Name>A &amp; B &#65;</Name>", "A & B A"},
        {"<Name><![CDATA[<b>bold</b>]]></Name>", "<b>bold</b>"},
        {"<Name>\n  indented</Name>", "\n  indented"},
        {"<Name>first</Name><Name>second</Name>", "first"},
        {"<name>lower case</name>", ""},
        {"<Name><b>nested</b></Name>", nullptr},
        {"<Name>text<b/></Name>", nullptr},
        {"<Name>text<!-- note --></Name>", nullptr},
        {"<Name>text<![CDATA[more]]></Name>", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Children);
        const TXMLProduct product = One(c.Children + std::string("<Version>1.0</Version>"));
        if (c.Expected)
            EXPECT_EQ(product.Name(), c.Expected);
        else
            EXPECT_THROW(product.Name(), EXMLDocError);
        EXPECT_EQ(product.Version(), "1.0"); // a malformed value spoils only itself
    }
}

// Text from a document declared ISO-8859-1 comes back as UTF-8: the single byte 0xE9 becomes 0xC3
// 0xA9, the same bytes the UTF-8 document already holds.
TEST_F(XMLProductsTest, HonoursTheDeclaredEncoding) {
    const TXMLProductList latin1 = Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                        "<Products><Product><Name>Caf\xE9</Name></Product></Products>");
    EXPECT_EQ(latin1.Product(0).Name(), "Caf\xC3\xA9");
    const TXMLProductList utf8 =
        Load("<?xml version=\"1.0\"?><Products><Product><Name>Caf\xC3\xA9</Name></Product></Products>");
    EXPECT_EQ(utf8.Product(0).Name(), "Caf\xC3\xA9");
}

TEST_F(XMLProductsTest, RejectedDocuments) {
    // Each rejected text is paired with a fragment its error must contain. A root other than an
    // unprefixed Products is named, while malformed XML, invalid UTF-8 and a second root report a
    // line.
    const std::pair<const char*, const char*> cases[] = {
        {"<Updates><Product/></Updates>", "Updates"},
        {"<x:Products xmlns:x=\"urn:x\"/>", "x:Products"},
        {"<Products><Product><Name>open</Product></Products>", "line 1"},
        {"<Products><Product/>", "line 1"},
        {"", "Document is empty"},
        {"<?xml version=\"1.0\" "
         "encoding=\"UTF-8\"?><Products><Product><Name>\xE9</Name></Product></Products>",
         "line 1"},
        {"<Products/><Products/>", "line 1"},
    };
    for (const auto& [text, hint] : cases) {
        SCOPED_TRACE(text);
        try {
            Load(text);
            ADD_FAILURE() << "accepted";
        } catch (const EXMLDocError& error) {
            EXPECT_NE(std::string(error.what()).find(hint), std::string::npos) << error.what();
        }
    }
    // A file that does not exist raises the same EXMLDocError rather than another exception type.
    EXPECT_THROW(LoadProductList((FDir.Path() / "missing.xml").string()), EXMLDocError);
}

// The parser's cost per element grows with the square of its attributes: an element beyond the cap
// is refused before the parser reads it, wherever its attributes come from.
TEST_F(XMLProductsTest, ElementWithTooManyAttributesIsRefused) {
    // Builds count empty attributes named by the prefix followed by an index.
    const auto attributes = [](int count, const std::string& prefix = "a") {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " " + prefix + std::to_string(i) + "=\"\"";
        return text;
    };
    // Declares 257 attribute defaults in the DTD, one above the cap, so the element is over the
    // cap without a single attribute written in it.
    std::string defaults;
    for (int i = 0; i < 257; ++i)
        defaults += " d" + std::to_string(i) + " CDATA 'x'";
    // The same over-cap element in UTF-16 little-endian: each byte is followed by a zero byte, and
    // the text starts with the FF FE byte-order mark.
    std::string utf16;
    for (const char c : "<Products><Product" + attributes(257) + "/></Products>")
        utf16 += std::string{c, '\0'};
    const std::pair<std::string, const char*> cases[] = {
        {"<Products>\n<Product" + attributes(100'000) + "/></Products>", "line 2"},
        {"<Products><Product><Name" + attributes(257) + ">x</Name></Product></Products>", "line 1"},
        {"<Products" + attributes(257, "xmlns:n") + "/>", "line 1"},
        {"\xFF\xFE" + utf16, "line 1"},
        {"<!DOCTYPE Products [<!ATTLIST Product" + defaults + ">]><Products><Product/></Products>", "line 1"},
        {"<!DOCTYPE Products [<!ENTITY many '&#60;Name" + attributes(257) +
             "/>'>]><Products><Product>&many;</Product></Products>",
         "line 1"},
    };
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        try {
            Load(text);
            ADD_FAILURE() << "accepted";
        } catch (const EXMLDocError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("an element has more than 256 attributes"), std::string::npos) << message;
            EXPECT_NE(message.find(line), std::string::npos) << message;
        }
    }

    // At the cap, and with many "=" where they name no attribute.
    const std::string equals(300, '=');
    // The root carries exactly 256 attributes and must pass. Runs of 300 "=" sit in comments, an
    // entity value, processing instructions, attribute values and CDATA; each run is longer than
    // the cap, so counting any of them as attributes would refuse the document.
    const TXMLProductList list =
        Load("<?xml version=\"1.0\"?><!DOCTYPE Products [<!-- " + equals + " --><!ENTITY e \"" + equals +
             "\"><?pi " + equals + "?>]><!-- " + equals + " --><?pi " + equals + "?><Products" +
             attributes(256) + "><Product a='" + equals + "' b=\"'" + equals + "'\"><Name><![CDATA[" +
             equals + "]]></Name></Product></Products>");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Product(0).Name(), equals);
}

// Other children of the root, and text between them, are skipped, so the second Product is still
// index 1.
TEST_F(XMLProductsTest, EmptyProductsGivesAnEmptyListAndOtherElementsAreIgnored) {
    EXPECT_EQ(Load("<Products/>").Count(), 0);
    const TXMLProductList list = Load("<Products><Note/><Product><Name>a</Name></Product>text"
                                      "<Product><Name>b</Name></Product></Products>");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Product(1).Name(), "b");
}

// Only direct children of the root named Product without a prefix count. The one inside Group,
// x:Product and the Product nested in another Product are skipped, while one declaring a default
// namespace is kept, leaving two in document order.
TEST_F(XMLProductsTest, OnlyProductElementsOfTheRootCount) {
    const TXMLProductList list =
        Load("<Products xmlns:x=\"urn:x\"><!-- first --><Group><Product><Name>nested</Name></Product></Group>"
             "<x:Product><Name>prefixed</Name></x:Product><?note product?>"
             "<Product xmlns=\"urn:default\"><Name>default namespace</Name></Product>"
             "<Product><Name>plain</Name><Product><Name>inner</Name></Product></Product></Products>");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Product(0).Name(), "default namespace");
    EXPECT_EQ(list.Product(1).Name(), "plain");
}

TEST_F(XMLProductsTest, LongTextsAndManyProductsComeBackWhole) {
    // Longer than the parser reads at once, with line breaks as servers wrap Base64.
    std::string icon;
    // 400 lines of 76 letters plus CR LF give an icon of 31,200 bytes, placed on products 7, 107
    // and 207 of 300.
    for (int line = 0; line < 400; ++line)
        icon += std::string(76, static_cast<char>('A' + line % 26)) + "\r\n";
    std::string text = "<?xml version=\"1.0\"?>\n<Products>\n";
    for (int i = 0; i < 300; ++i)
        text += "  <Product>\n    <Name>P" + std::to_string(i) + "</Name>\n    <Icon>" +
                (i % 100 == 7 ? icon : "") + "</Icon>\n  </Product>\n";
    const TXMLProductList list = Load(text + "</Products>\n");
    ASSERT_EQ(list.Count(), 300);
    // Checks products on both sides of a long icon and at both ends of the list, so neighbouring
    // values must not run into each other.
    for (int i : {0, 7, 8, 107, 299}) {
        EXPECT_EQ(list.Product(i).Name(), "P" + std::to_string(i));
        // The parser hands CR LF over as LF.
        std::string expected = i % 100 == 7 ? icon : "";
        // Removes every CR so the expected icon matches the LF-only text the parser returns.
        for (std::size_t at = expected.find('\r'); at != std::string::npos; at = expected.find('\r', at))
            expected.erase(at, 1);
        EXPECT_EQ(list.Product(i).Icon(), expected) << i;
    }
}

// Entity references inside values are never replaced, whether an external entity names a file in
// the temporary directory or an internal one holds plain text. Reading such a value throws, while
// a plain value of the same product still reads.
TEST_F(XMLProductsTest, NeverExpandsEntitiesOfTheDocument) {
    const std::string secret = Write("secret text", "secret.txt");
    const TXMLProductList list =
        Load("<?xml version=\"1.0\"?><!DOCTYPE Products [<!ENTITY file SYSTEM \"file://" + secret +
             "\"><!ENTITY word \"inner\">]>"
             "<Products><Product><Name>&file;</Name><Version>&word;</Version><MD5>ok</MD5>"
             "</Product></Products>");
    EXPECT_THROW(list.Product(0).Name(), EXMLDocError);
    EXPECT_THROW(list.Product(0).Version(), EXMLDocError);
    EXPECT_EQ(list.Product(0).MD5(), "ok");
}

// Get_RequirementData reads the first Requirement element; each incomplete one logs one line.
TEST_F(XMLProductsTest, RequirementDataTable) {
    struct TCase {
        const char* Element;
        bool Complete;
        bool HasRequirement;
        std::vector<std::string> Log;
    };
    // Attribute names are case-sensitive, so "root" counts as missing. Root accepts short hive
    // names such as hklm or HKCU but not the long form, and Compare accepts known words in any
    // case. A missing Value is tolerated only for keynotexist, which still logs a warning and
    // returns true.
    const TCase cases[] = {
        {"",
         false,
         false,
         {"[INFO] update.xml contains no \"Requirement\" Key in TXMLProduct.Get_RequirementData"}},
        {R"(<Requirement Key="K" Compare="keyexist" ValueName="" Value=""/>)",
         false,
         true,
         {"[WARNING] update.xml contains no \"root\" attribute in TXMLProduct.Get_RequirementData"}},
        {R"(<Requirement root="hklm" Key="K" Compare="keyexist" ValueName="" Value=""/>)",
         false,
         true,
         {"[WARNING] update.xml contains no \"root\" attribute in TXMLProduct.Get_RequirementData"}},
        {R"(<Requirement Root="HKEY_LOCAL_MACHINE" Key="K" Compare="keyexist" ValueName="" Value=""/>)",
         false,
         true,
         {"[WARNING] Root attribute includes no known rootkey in TXMLProduct.Get_RequirementData "
          "(rootkey is: HKEY_LOCAL_MACHINE)"}},
        {R"(<Requirement Root="hklm" Key="K" ValueName="" Value=""/>)",
         false,
         true,
         {"[WARNING] update.xml contains no \"Compare\" attribute in TXMLProduct.Get_RequirementData"}},
        {R"(<Requirement Root="hklm" Key="K" Compare="KeyExists" ValueName="" Value=""/>)",
         false,
         true,
         {"[WARNING] Compare attribute includes no known compare type in TXMLProduct.Get_RequirementData "
          "(comparetype is: KeyExists)"}},
        {R"(<Requirement Root="hklm" Compare="keyexist" ValueName="" Value=""/>)",
         false,
         true,
         {"[WARNING] update.xml contains no \"key\" attribute in TXMLProduct.Get_RequirementData"}},
        {R"(<Requirement Root="hklm" Key="K" Compare="valueequalto" Value="1"/>)",
         false,
         true,
         {"[WARNING] update.xml contains no \"ValueName\" attribute in TXMLProduct.Get_RequirementData"}},
        {R"(<Requirement Root="hklm" Key="K" Compare="keyexist" ValueName=""/>)",
         false,
         true,
         {"[WARNING] update.xml contains no \"Value\" attribute in TXMLProduct.Get_RequirementData"}},
        {R"(<Requirement Root="hklm" Key="K" Compare="keynotexist" ValueName=""/>)",
         true,
         true,
         {"[WARNING] update.xml contains no \"Value\" attribute in TXMLProduct.Get_RequirementData but "
          "compare is KeyNotExist"}},
        {R"(<Requirement Root="HKCU" Key="K" Compare="KeyExist" ValueName="" Value=""/>)", true, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Element);
        const TXMLProduct product = One(c.Element);
        // The capture starts after One has loaded the document, so only lines logged by
        // Get_RequirementData are compared.
        test::TLogCapture log;
        TRequirementData data;
        EXPECT_EQ(product.Get_RequirementData(data), c.Complete);
        // HasRequirement is set whenever a Requirement element exists, even when its attributes
        // make the data incomplete.
        EXPECT_EQ(data.HasRequirement, c.HasRequirement);
        EXPECT_EQ(log.Lines(), c.Log);
    }
}

TEST_F(XMLProductsTest, RequirementDataFieldsFromTheFirstElement) {
    // Only the first of the two Requirement elements is read; "hKu" giving THive::Users shows that
    // Root matching ignores case.
    const TXMLProduct product =
        One(R"(<Requirement Root="hKu" Key="S-1\Software\X" Compare="ValueGreaterThanOrEqualTo" )"
            R"(ValueName="Level" Value="5"/><Requirement Root="hklm" Key="Other" Compare="keyexist" )"
            R"(ValueName="" Value=""/>)");
    TRequirementData data;
    ASSERT_TRUE(product.Get_RequirementData(data));
    EXPECT_EQ(data.RootKey, THive::Users);
    EXPECT_EQ(data.Key, "S-1\\Software\\X");
    EXPECT_EQ(data.ValueName, "Level");
    EXPECT_EQ(data.CompareType, ctValueGreaterThanOrEqualTo);
    EXPECT_EQ(data.Value, "5");
    EXPECT_TRUE(data.HasRequirement);

    // The number each Compare word maps to, from 1 to 10; the upper-case last word shows that this
    // match ignores case too.
    const std::pair<const char*, std::uint8_t> kinds[] = {
        {"keyexist", 1},         {"keynotexist", 2},
        {"valueexist", 3},       {"valuenotexist", 4},
        {"valueequalto", 5},     {"valuenotequalto", 6},
        {"valuelessthan", 7},    {"valuelessthanorequalto", 8},
        {"valuegreaterthan", 9}, {"VALUEGREATERTHANOREQUALTO", 10},
    };
    for (const auto& [word, number] : kinds) {
        const TXMLProduct kind =
            One(std::string("<Requirement Root=\"hkcr\" Key=\"K\" ValueName=\"\" Value=\"\" Compare=\"") +
                word + "\"/>");
        TRequirementData read;
        ASSERT_TRUE(kind.Get_RequirementData(read)) << word;
        EXPECT_EQ(read.CompareType, number) << word;
        EXPECT_EQ(read.RootKey, THive::ClassesRoot);
    }
}

// Without a complete requirement the registry is never consulted.
TEST_F(XMLProductsTest, RequirementWithoutRegistryAccess) {
    {
        // With no Requirement element, Get_Requirement returns true and logs one line of its own
        // after the line from Get_RequirementData.
        const TXMLProduct product = One("");
        test::TLogCapture log;
        EXPECT_TRUE(product.Get_Requirement());
        EXPECT_EQ(log.Lines(),
                  (std::vector<std::string>{
                      "[INFO] update.xml contains no \"Requirement\" Key in TXMLProduct.Get_RequirementData",
                      "[INFO] No requirement in TXMLProduct.Get_Requirement"}));
    }
    {
        // Lacking ValueName and Value, the element is incomplete, so Get_Requirement returns
        // false.
        const TXMLProduct product = One(R"(<Requirement Root="hklm" Key="K" Compare="keyexist"/>)");
        test::TLogCapture log;
        EXPECT_FALSE(product.Get_Requirement());
        EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                                   "[WARNING] update.xml contains no \"ValueName\" attribute in "
                                   "TXMLProduct.Get_RequirementData",
                                   "[INFO] GetRequirementData was false in TXMLProduct.Get_Requirement"}));
    }
}
