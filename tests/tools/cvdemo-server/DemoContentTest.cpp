// The demo content made at build time: the update document and the packages it lists.
#include "DemoServerProcess.h"
#include "HttpTestClient.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <map>
#include <memory>
#include <regex>

namespace cv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Folder of the demo content made at build time; the update document and every package are read
// from here.
const fs::path DemoDir = CV_DEMO_DIR;
// Placeholder that begins each URL in the built document and that must be gone from the document
// as served.
const std::string Token = CV_DEMO_BASE_URL_TOKEN;

using TProduct = std::map<std::string, std::string>;

// Deleter so that the unique_ptr frees the libxml2 document on every return path.
struct TXmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The products of an update document as element name -> text; fails the test when the text is not
// well-formed or has another root.
std::vector<TProduct> ReadProducts(const std::string& text) {
    // XML_PARSE_NONET forbids network fetches while parsing and XML_PARSE_NOERROR silences
    // libxml2's error output; a null result means the text did not parse.
    std::unique_ptr<xmlDoc, TXmlDocFree> doc(xmlReadMemory(text.data(), static_cast<int>(text.size()),
                                                           "update.xml", nullptr,
                                                           XML_PARSE_NONET | XML_PARSE_NOERROR));
    std::vector<TProduct> products;
    // EXPECT rather than ASSERT, since ASSERT works only in functions returning void; the empty
    // vector then makes the caller's size check fail.
    EXPECT_TRUE(doc) << "not well-formed";
    if (!doc)
        return products;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "Products");
    for (const xmlNode* product = root->children; product; product = product->next) {
        // Text and comment nodes between elements are skipped, so indentation is not taken for a
        // product.
        if (product->type != XML_ELEMENT_NODE)
            continue;
        EXPECT_STREQ(reinterpret_cast<const char*>(product->name), "Product");
        TProduct fields;
        for (const xmlNode* field = product->children; field; field = field->next) {
            if (field->type != XML_ELEMENT_NODE)
                continue;
            xmlChar* content = xmlNodeGetContent(field);
            // A repeated element name keeps only the last text, and a null content becomes an
            // empty string.
            fields[reinterpret_cast<const char*>(field->name)] =
                content ? reinterpret_cast<const char*>(content) : "";
            xmlFree(content);
        }
        products.push_back(fields);
    }
    return products;
}

std::string LastSegment(const std::string& url) {
    return url.substr(url.rfind('/') + 1);
}

// The Property table of a package, read with msiinfo.
std::map<std::string, std::string> PackageProperties(const fs::path& package) {
    const TProgramResult result = RunProgram({"/usr/bin/msiinfo", "export", package.string(), "Property"});
    EXPECT_EQ(result.ExitCode, 0);
    std::map<std::string, std::string> properties;
    // Each matching line is a name, a tab and a value, with an optional carriage return;
    // "ProductVersion\t1.0.0\r\n" stores ProductVersion -> 1.0.0, and lines without a tab never
    // match.
    static const std::regex line(R"(([^\t\r\n]+)\t([^\r\n]*)\r?\n)");
    for (auto it = std::sregex_iterator(result.Output.begin(), result.Output.end(), line);
         it != std::sregex_iterator(); ++it)
        properties[(*it)[1]] = (*it)[2];
    return properties;
}

class DemoContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDocument = ReadFileText(DemoDir / "update.xml");
        FProducts = ReadProducts(FDocument);
        // The accessors below rely on this count and on the order tool, add-in, connector.
        ASSERT_EQ(FProducts.size(), 3u);
    }

    const TProduct& Tool() const { return FProducts[0]; }
    const TProduct& AddIn() const { return FProducts[1]; }
    const TProduct& Connector() const { return FProducts[2]; }

    std::string FDocument;
    std::vector<TProduct> FProducts;
};

TEST_F(DemoContentTest, DigestsMatchTheBuiltPackages) {
    for (const TProduct& product : FProducts) {
        SCOPED_TRACE(product.at("Name"));
        const std::string url = product.at("URL");
        // rfind with position 0 tests only for a prefix: it returns 0 when the URL begins with the
        // token and a slash.
        EXPECT_EQ(url.rfind(Token + "/", 0), 0u) << url;
        // Only the URL's last segment is used, because the packages lie directly in the demo
        // folder.
        const fs::path package = DemoDir / LastSegment(url);
        ASSERT_TRUE(fs::is_regular_file(package)) << package;
        EXPECT_TRUE(std::regex_match(product.at("MD5"), std::regex("[0-9a-f]{32}")));
        // The listed digest must equal the digest of the package's bytes.
        EXPECT_EQ(product.at("MD5"), Md5Hex(ReadFileText(package)));
    }
}

TEST_F(DemoContentTest, OffersAnUpgradeOfTheOlderPackageAndAnImportantNewProduct) {
    // The older package is read by its fixed file name, as the version a client would already have
    // installed.
    const auto older = PackageProperties(DemoDir / "CVDemoTool-1.0.0.msi");
    const auto newer = PackageProperties(DemoDir / LastSegment(Tool().at("URL")));
    const auto addIn = PackageProperties(DemoDir / LastSegment(AddIn().at("URL")));

    // The upgrade: same upgrade code as the installed older package, a new product code and version.
    EXPECT_EQ(Tool().at("UpgradeCode"), older.at("UpgradeCode"));
    // A shared UpgradeCode with a different ProductCode is what makes the newer package an upgrade
    // of the older one under Windows Installer rules.
    EXPECT_EQ(newer.at("UpgradeCode"), older.at("UpgradeCode"));
    EXPECT_NE(newer.at("ProductCode"), older.at("ProductCode"));
    EXPECT_EQ(Tool().at("Version"), newer.at("ProductVersion"));
    EXPECT_EQ(older.at("ProductVersion"), "1.0.0");
    EXPECT_EQ(newer.at("ProductName"), older.at("ProductName"));

    // The new product, offered as important.
    EXPECT_EQ(AddIn().at("UpgradeCode"), addIn.at("UpgradeCode"));
    EXPECT_NE(addIn.at("UpgradeCode"), older.at("UpgradeCode"));
    EXPECT_EQ(AddIn().at("Version"), addIn.at("ProductVersion"));
    EXPECT_EQ(AddIn().at("Importance"), "200");
    EXPECT_EQ(Tool().at("Importance"), "100");

    for (const auto* properties : {&older, &newer, &addIn})
        EXPECT_EQ(properties->at("Manufacturer"), "Calvarin");
}

// A complete installation run in the demo ends with the connector's account settings: its package
// carries the build's connector code, and its installer properties ask for an account in a profile.
TEST_F(DemoContentTest, OffersTheMailConnectorWithAnAccountInANamedProfile) {
    const auto connector = PackageProperties(DemoDir / LastSegment(Connector().at("URL")));
    EXPECT_EQ(Connector().at("UpgradeCode"), CV_CONNECTOR_UPGRADE_CODE);
    EXPECT_EQ(connector.at("UpgradeCode"), CV_CONNECTOR_UPGRADE_CODE);
    EXPECT_EQ(Connector().at("Version"), connector.at("ProductVersion"));
    EXPECT_EQ(Connector().at("InstallParams"),
              "CVCREATEIMAPACCOUNT=\"true\" CVPROFILENAME=\"Outlook\" REBOOT=ReallySuppress");
}

TEST_F(DemoContentTest, ReleaseDatesAreDaysInThePast) {
    using namespace std::chrono;
    // Flooring to days drops the time of day, so a release date equal to today fails the strict
    // less-than below.
    const sys_days today = floor<days>(system_clock::now());
    for (const TProduct& product : FProducts) {
        SCOPED_TRACE(product.at("Name"));
        std::smatch match;
        const std::string date = product.at("ReleaseDate");
        ASSERT_TRUE(std::regex_match(date, match, std::regex(R"((\d\d)\.(\d\d)\.(\d{4}))"))) << date;
        // The captures are taken as day, month and year, in that order, from the DD.MM.YYYY text.
        const year_month_day day{year(std::stoi(match[3])), month(static_cast<unsigned>(std::stoi(match[2]))),
                                 std::chrono::day(static_cast<unsigned>(std::stoi(match[1])))};
        // ok() rejects dates that do not exist, such as a 31st of February, which the regex alone
        // would accept.
        ASSERT_TRUE(day.ok()) << date;
        EXPECT_LT(sys_days(day), today);
    }
}

TEST_F(DemoContentTest, IconsAreBase64WithoutSurroundingWhiteSpace) {
    for (const TProduct& product : FProducts) {
        SCOPED_TRACE(product.at("Name"));
        // regex_match must cover the whole string, so leading or trailing space, or a line break
        // inside, fails.
        EXPECT_TRUE(std::regex_match(product.at("Icon"), std::regex("[A-Za-z0-9+/]+=*")));
    }
}

// What the updater meets: the document fetched with its client query names packages on the same server,
// and they arrive with the digests it lists.
TEST_F(DemoContentTest, ServedDocumentPointsAtTheServingServer) {
    // The demo server runs on the built folder with the same token; its Port and BaseUrl are used
    // below.
    TDemoServer server({"--base-url-token", Token, DemoDir.string()});
    httplib::Client client("127.0.0.1", server.Port());
    const auto document = client.Get("/update.xml?client=com.calvarin.updater.olcv1&version=1.0.0.1");
    ASSERT_TRUE(document);
    ASSERT_EQ(document->status, 200);
    // No placeholder may be left in the served document.
    EXPECT_EQ(document->body.find(Token), std::string::npos);
    const std::vector<TProduct> products = ReadProducts(document->body);
    ASSERT_EQ(products.size(), 3u);
    const std::string base = server.BaseUrl();
    for (const TProduct& product : products) {
        SCOPED_TRACE(product.at("Name"));
        ASSERT_EQ(product.at("URL").rfind(base, 0), 0u) << product.at("URL");
        EXPECT_EQ(product.at("InfoURL").rfind(base, 0), 0u) << product.at("InfoURL");
        // The base is stripped to turn the absolute URL into a request path for the same client;
        // the prefix check above makes this substr valid.
        const auto package = client.Get(("/" + product.at("URL").substr(base.size())).c_str());
        ASSERT_TRUE(package);
        EXPECT_EQ(package->status, 200);
        EXPECT_EQ(Md5Hex(package->body), product.at("MD5"));
        const auto info = client.Get(("/" + product.at("InfoURL").substr(base.size())).c_str());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->status, 200);
    }
}

} // namespace
} // namespace cv::test
