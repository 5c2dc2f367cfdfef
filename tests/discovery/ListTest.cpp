// From the update description document to the list of installable updates: duplicates, the
// self-update, installed versions, release days, skipped updates, requirements, broken documents,
// and the list kept across restarts in the cached document.
#include "support/TSearchFixture.h"

#include "core/uUpgradeCodes.h"

#include <gmock/gmock.h>

#include <cctype>
#include <functional>

using namespace cv;
using namespace cv::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Upgrade codes of the listed products; Own is the updater's own code, which the list treats as
// the self-update.
const std::string Bridge = "{8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}";
const std::string Book = "{11111111-2222-3333-4444-555555555555}";
const std::string Drive = "{22222222-3333-4444-5555-666666666666}";
const std::string Notes = "{33333333-4444-5555-6666-777777777777}";
const std::string Own{OwnUpgradeCode};

class ListTest : public TSearchFixture {
protected:
    // Writes the given products into the update description document, parses it through the search
    // and expects the parse to succeed.
    TProductInfoArray Products(const std::vector<TDocProduct>& products) {
        WriteDocument(products);
        TProductInfoArray list;
        EXPECT_TRUE(Search().GetProducts(AppPaths().UpdateDocumentPath, list));
        return list;
    }
    // The DEBUG lines hold a "Checking ..." line and a "... done, ..." line for each product
    // examined.
    std::vector<std::string> Debug() const { return FLog.Lines("DEBUG"); }
    // The list building's own INFO lines (the requirement test writes its own).
    std::vector<std::string> Summary() const {
        std::vector<std::string> lines;
        for (const std::string& line : FLog.Lines("INFO"))
            if (line.starts_with("Found ") || line.starts_with("Identified "))
                lines.push_back(line);
        return lines;
    }
};

// Bridge appears twice. The later entry replaces the earlier only when its version is greater; an
// equal version keeps the first. The last DEBUG line tells which way the third product went.
TEST_F(ListTest, SameUpgradeCodeTwiceKeepsTheNewerVersionInEitherOrder) {
    struct TCase {
        std::string First, Second;
        const char* Log;
    };
    const TCase cases[] = {
        {"6.18.0", "6.20.0", "... done, can be installed, removing older version from list."},
        {"6.20.0", "6.18.0", "... done, greater version is already in list."},
        {"6.20.0", "6.20.0", "... done, greater version is already in list."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.First + " then " + c.Second);
        FLog.Reset();
        const auto list = Products({{"Bridge", Bridge, c.First, ""},
                                    {"Book", Book, "2.1.0 beta", ""},
                                    {"Bridge", Bridge, c.Second, ""}});
        // The newer version keeps the position of the first one.
        EXPECT_THAT(Names(list), ElementsAre("Bridge 6.20.0", "Book 2.1.0 beta"));
        EXPECT_EQ(Debug().back(), c.Log);
        // "Found" counts every product in the document, duplicates included, while "Identified"
        // counts the list left after merging.
        EXPECT_THAT(Summary(), ElementsAre("Found 3 possible updates.", "Identified 2 installable updates."));
    }
}

// The lower-case copy of the Bridge code stays a separate entry because duplicates match the exact
// text. Of the Bridge versions 6.18.0, 6.20.0, 6.19.0 and 6.21.0, each greater one takes over the
// first Bridge slot and 6.19.0 is dropped.
TEST_F(ListTest, DuplicatesAreFoundByTheExactUpgradeCodeAndKeepTheFirstPlace) {
    std::string lower = Bridge;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto list = Products({{"Bridge", Bridge, "6.18.0", ""},
                                {"Book", Book, "2.1.0", ""},
                                {"Bridge", Bridge, "6.20.0", ""},
                                {"Lower", lower, "6.19.0", ""},
                                {"Bridge", Bridge, "6.19.0", ""},
                                {"Bridge", Bridge, "6.21.0", ""}});
    EXPECT_THAT(Names(list), ElementsAre("Bridge 6.21.0", "Book 2.1.0", "Lower 6.19.0"));
}

// Once an installable self-update is found, the list holds it alone. The expected DEBUG lines stop
// at the updater, so Drive, listed after it, is never checked.
TEST_F(ListTest, InstallableSelfUpdateIsOfferedAlone) {
    const auto list = Products({{"Bridge", Bridge, "6.20.0", ""},
                                {"Book", Book, "2.1.0", ""},
                                {"Updater", Own, "1.1.0", ""},
                                {"Drive", Drive, "1.0", ""}});
    EXPECT_THAT(Names(list), ElementsAre("Updater 1.1.0"));
    EXPECT_EQ(Debug(), (std::vector<std::string>{
                           "Checking Bridge " + Bridge + "...",
                           "... done, can be installed.",
                           "Checking Book " + Book + "...",
                           "... done, can be installed.",
                           "Checking Updater " + Own + "...",
                           "... done, can be installed, must be installed solely.",
                       }));
    EXPECT_THAT(Summary(), ElementsAre("Found 4 possible updates.", "Identified 1 installable updates."));
}

TEST_F(ListTest, SelfUpdateThatIsInstalledAlreadyLeavesTheOthers) {
    // The updater's listed version is already installed, so it is not offered and the other
    // products are examined as usual.
    Install(Own, "1.1.0");
    const auto list = Products(
        {{"Bridge", Bridge, "6.20.0", ""}, {"Updater", Own, "1.1.0", ""}, {"Drive", Drive, "1.0", ""}});
    EXPECT_THAT(Names(list), ElementsAre("Bridge 6.20.0", "Drive 1.0"));
}

// The installed version comes from an installer record for the same upgrade code. By these cases a
// listed "6.20.0 RC1" counts as newer than an installed "6.20.0", while "6.20" does not.
TEST_F(ListTest, OffersWhatIsNewerThanTheInstalledVersion) {
    struct TCase {
        const char* Installed; // empty: not installed
        const char* Listed;
        bool Offered;
    };
    const TCase cases[] = {
        {"6.20.0", "6.20.0", false}, {"6.20.0", "6.20.0 RC1", true}, {"6.20.0", "6.19.9", false},
        {"6.20.0", "6.20.1", true},  {"", "6.20.0", true},           {"6.20.0", "6.20", false},
    };
    int index = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Installed) + " installed, " + c.Listed + " listed");
        // One upgrade code per case, so that the installations do not meet.
        char code[40];
        // %012d pads the counter to twelve digits, so case 1 gives a 38-character code ending in
        // "000000000001}", which fits the 40-byte buffer with its terminator.
        std::snprintf(code, sizeof code, "{44444444-5555-6666-7777-%012d}", ++index);
        if (*c.Installed)
            Install(code, c.Installed);
        // Resetting the log makes Debug().back() the verdict on this case's single product.
        FLog.Reset();
        const auto list = Products({{"Bridge", code, c.Listed, ""}});
        EXPECT_EQ(list.size(), c.Offered ? 1u : 0u);
        EXPECT_EQ(Debug().back(), c.Offered ? "... done, can be installed." : "... done, skipping.");
        if (!list.empty()) {
            // An offered record carries the installed version text, which is empty when nothing is
            // installed.
            EXPECT_EQ(list[0]->InstalledVersion, c.Installed);
        }
    }
}

// The release day is written day first. One millisecond before its midnight the product is held
// back; from that midnight on it is offered.
TEST_F(ListTest, ReleaseDayCountsFromItsMidnight) {
    FClock.SetNow(TDateTime::Encode(2026, 12, 1, 23, 59, 59, 999));
    EXPECT_THAT(Products({{"Bridge", Bridge, "6.20.0", "<ReleaseDate>02.12.2026</ReleaseDate>"}}), IsEmpty());
    FClock.SetNow(TDateTime::Encode(2026, 12, 2));
    EXPECT_THAT(Names(Products({{"Bridge", Bridge, "6.20.0", "<ReleaseDate>02.12.2026</ReleaseDate>"}})),
                ElementsAre("Bridge 6.20.0"));
}

TEST_F(ListTest, SkippedVersionAndUnmetRequirementAreNotOffered) {
    // Skipping covers one upgrade code and version: Bridge 6.20.0 is left out but 6.21.0 is not.
    // Because the skipped entry holds no slot, the newer Bridge goes to the end. Book drops out
    // because its requirement names a key that does not exist.
    SkipUpdate(Bridge, "6.20.0");
    const std::string missingKey =
        R"(<Requirement Root="hkcu" Key="Software\Calvarin\NoSuchKey" Compare="keyexist" ValueName="" Value=""/>)";
    const auto list = Products({{"Bridge", Bridge, "6.20.0", ""},
                                {"Book", Book, "2.1.0", missingKey},
                                {"Drive", Drive, "1.0", ""},
                                {"Bridge", Bridge, "6.21.0", ""}});
    EXPECT_THAT(Names(list), ElementsAre("Drive 1.0", "Bridge 6.21.0"));
}

TEST_F(ListTest, AnErrorInOneProductCostsThatProductOnly) {
    Install(Book, "2.0.0");
    // Markup inside a name, and a version of "2.x" next to an installed 2.0.0, each cost only
    // their own product, with one ERROR line apiece.
    const auto list = Products(
        {{"<b>Bridge</b>", Bridge, "6.20.0", ""}, {"Book", Book, "2.x", ""}, {"Drive", Drive, "1.0", ""}});
    EXPECT_THAT(Names(list), ElementsAre("Drive 1.0"));
    const auto errors = FLog.Lines("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    for (const std::string& line : errors)
        EXPECT_THAT(line, StartsWith("uUpdateSearch.GetProducts: Error creating product info from xml: "));
    EXPECT_THAT(FLog.Lines("INFO"), Contains("Identified 1 installable updates."));
}

TEST_F(ListTest, DocumentWithAnotherRootIsDeleted) {
    // With an unexpected root the whole parse fails: GetProducts returns false, sets LastError and
    // deletes the file, so it is not read again.
    WriteDocumentText("<?xml version=\"1.0\"?><Updates><Product><Name>Bridge</Name></Product></Updates>");
    TProductInfoArray list;
    EXPECT_FALSE(Search().GetProducts(AppPaths().UpdateDocumentPath, list));
    EXPECT_THAT(list, IsEmpty());
    EXPECT_EQ(Search().LastError(), "Error getting update info");
    EXPECT_FALSE(DocumentExists());
    const auto errors = FLog.Lines("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], StartsWith("uUpdateSearch.GetProducts: Error creating update info document from " +
                                      AppPaths().UpdateDocumentPath + ": "));
    EXPECT_THAT(Debug(), Contains("Removed errorneous update info document."));

    // The next start has no cached list.
    EXPECT_THAT(Search().GetUpdates(), IsEmpty());
}

// The parser refuses an element with more than 256 attributes. The 100,000 written here pass that
// limit far, and the document is deleted as on any other parse failure.
TEST_F(ListTest, DocumentWithAnElementOfTooManyAttributesIsRefusedWithAnError) {
    std::string attributes;
    for (int i = 0; i < 100'000; ++i)
        attributes += " a" + std::to_string(i) + "=\"\"";
    WriteDocumentText("<Products><Product" + attributes + "><Name>Bridge</Name></Product></Products>");

    EXPECT_THAT(Search().GetUpdates(), IsEmpty());
    const auto errors = FLog.Lines("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], StartsWith("uUpdateSearch.GetProducts: Error creating update info document from " +
                                      AppPaths().UpdateDocumentPath + ": "));
    EXPECT_THAT(errors[0], HasSubstr("more than 256 attributes"));
    EXPECT_FALSE(DocumentExists());
}

// With no document, GetProducts fails with its own LastError text and logs the path in quotes.
TEST_F(ListTest, MissingDocument) {
    TProductInfoArray list;
    EXPECT_FALSE(Search().GetProducts(AppPaths().UpdateDocumentPath, list));
    EXPECT_EQ(Search().LastError(), "Update info file not found");
    EXPECT_THAT(FLog.Lines("ERROR"), ElementsAre("Error loading update info from \"" +
                                                 AppPaths().UpdateDocumentPath + "\": File not found."));
}

TEST_F(ListTest, StartUpListComesFromTheCachedDocument) {
    // The saved user name and the document store's user name agree, so the cached document is
    // parsed for the start-up list and kept on disk.
    Config().savedusername = "alice";
    Config().docstore.username = "alice";
    WriteDocument({{"Bridge", Bridge, "6.20.0", ""}, {"Book", Book, "2.1.0", ""}});
    EXPECT_THAT(Names(Search().GetUpdates()), ElementsAre("Bridge 6.20.0", "Book 2.1.0"));
    EXPECT_THAT(Debug(),
                Contains("About to parse existing update info document at " + AppPaths().UpdateDocumentPath));
    EXPECT_TRUE(DocumentExists());
}

// Even when the cached document yields an empty list, later calls reuse that parse: the parse line
// and the "Found" line each appear once over three calls.
TEST_F(ListTest, CachedDocumentIsParsedOncePerRunEvenWhenItOffersNothing) {
    // Start-up shows the cached list, then refreshes the tray: both ask for the list.
    Install(Bridge, "6.20.0");
    WriteDocument({{"Bridge", Bridge, "6.20.0", ""}});
    for (int call = 0; call < 3; ++call)
        EXPECT_THAT(Search().GetUpdates(), IsEmpty());
    const auto parses = Debug();
    EXPECT_EQ(std::count(parses.begin(), parses.end(),
                         "About to parse existing update info document at " + AppPaths().UpdateDocumentPath),
              1);
    const auto infos = FLog.Lines("INFO");
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "Found 1 possible updates."), 1);
    EXPECT_TRUE(DocumentExists());
}

TEST_F(ListTest, CachedDocumentAndDownloadsOfAnotherUserAreDropped) {
    // When the two user names differ, the cached document and every download, subfolders included,
    // are removed, while the download folder itself stays.
    Config().savedusername = "alice";
    Config().docstore.username = "bob";
    WriteDocument({{"Bridge", Bridge, "6.20.0", ""}});
    const std::filesystem::path temp = AppPaths().DownloadFolder;
    WriteFileText(temp / "Bridge.msi", "package");
    std::filesystem::create_directories(temp / "old");
    WriteFileText(temp / "old" / "Book.msi", "package");

    EXPECT_THAT(Search().GetUpdates(), IsEmpty());
    EXPECT_FALSE(DocumentExists());
    EXPECT_TRUE(std::filesystem::is_directory(temp));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST_F(ListTest, RefreshDropsWhatWasInstalledMeanwhileWithoutANewDownload) {
    WriteDocument({{"Bridge", Bridge, "6.20.0", ""}, {"Book", Book, "2.1.0", ""}});
    const auto first = Search().GetUpdates();
    ASSERT_THAT(Names(first), ElementsAre("Bridge 6.20.0", "Book 2.1.0"));
    // Records are shared pointers, so a holder keeps its record after the list drops it.
    const std::shared_ptr<TProductInfo> held = first[0]; // as a page or an installation run holds it

    Install(Bridge, "6.20.0");
    // With the document gone, the refresh can only work from the list parsed before, checking
    // installed versions and skipped updates again; Bridge leaves because it is installed now.
    std::filesystem::remove(AppPaths().UpdateDocumentPath);
    EXPECT_THAT(Names(Search().GetUpdates()), ElementsAre("Book 2.1.0"));
    EXPECT_THAT(Names(Search().Products()), ElementsAre("Book 2.1.0"));
    // The record that left the list is still whole for whoever holds it.
    EXPECT_EQ(held->DisplayName, "Bridge 6.20.0");
    EXPECT_EQ(held->InstalledVersion, "6.20.0");

    // Skipping the last remaining record empties the list, again without a new document.
    SkipUpdate(Book, "2.1.0");
    EXPECT_THAT(Search().GetUpdates(), IsEmpty());
}

// The installer service as the search sees it, counting the queries that reach the real records.
class TCountingInstaller : public IInstaller {
public:
    explicit TCountingInstaller(IInstaller& installer) : FInstaller(installer) {}
    TMsiResult MsiEnumRelatedProducts(const std::string& upgradeCode, std::uint32_t index) override {
        ++Queries;
        return FInstaller.MsiEnumRelatedProducts(upgradeCode, index);
    }
    TMsiResult MsiGetProductInfo(const std::string& productCode, const std::string& property) override {
        ++Queries;
        return FInstaller.MsiGetProductInfo(productCode, property);
    }
    std::optional<std::int64_t> ChangeStamp() override { return FInstaller.ChangeStamp(); }

    int Queries = 0;

private:
    IInstaller& FInstaller;
};

TEST_F(ListTest, RefreshReadsTheRecordsAgainOnlyAfterSomethingTheyDependOnChanged) {
    // A profile that has run before: the skipped-updates section is there.
    SkipUpdate(Notes, "0.9");
    // The clock stands after Bridge's release day, so Bridge stays offered until the last change
    // sets the clock back.
    FClock.SetNow(TDateTime::Encode(2026, 12, 5));
    const std::string Extra = "{55555555-6666-7777-8888-999999999999}";
    WriteDocument({{"Bridge", Bridge, "6.20.0", "<ReleaseDate>03.12.2026</ReleaseDate>"},
                   {"Book", Book, "2.1.0", ""},
                   {"Drive", Drive, "1.0", ""},
                   {"Notes", Notes, "1.0", ""},
                   {"Extra", Extra, "3.0", ""}});
    TCountingInstaller installer(*FInstaller);
    // The search reaches the installer through Services, so the counting wrapper is swapped in. It
    // is a local, hence the restore at the end.
    Services().Installer = &installer;

    // Start-up: the cached list, then the tray's refresh, which finds nothing changed.
    EXPECT_THAT(Names(Search().GetUpdates()),
                ElementsAre("Bridge 6.20.0", "Book 2.1.0", "Drive 1.0", "Notes 1.0", "Extra 3.0"));
    EXPECT_GT(installer.Queries, 0);
    installer.Queries = 0;
    EXPECT_EQ(Search().GetUpdates().size(), 5u);
    // Time passing without crossing a release day is no change, so neither refresh may query the
    // records.
    FClock.Advance(3'600'000);
    EXPECT_EQ(Search().GetUpdates().size(), 5u);
    EXPECT_EQ(installer.Queries, 0) << "the records were read again without a change";

    // Another connection to the store stands for another process.
    TSqliteRegistry other;
    // An installer over the second connection writes records that the search has to notice without
    // going through its own connection.
    TRegistryInstaller otherInstaller(other);
    struct TChange {
        const char* What;
        std::function<void()> Make;
        std::vector<std::string> Left;
    };
    const std::vector<TChange> changes = {
        {"installed here",
         [&] { Install(Drive, "1.0"); },
         {"Bridge 6.20.0", "Book 2.1.0", "Notes 1.0", "Extra 3.0"}},
        {"installed for all users by another process",
         [&] {
             // A different product code recorded for all users under the Book upgrade code makes
             // Book count as installed.
             otherInstaller.RecordProduct(
                 THive::LocalMachine,
                 {"{6A1F0C2E-3B4D-4E5F-8A9B-000000000099}", Book, "2.1.0", "Book", "/opt/book", "20261201"});
         },
         {"Bridge 6.20.0", "Notes 1.0", "Extra 3.0"}},
        {"skipped", [&] { SkipUpdate(Notes, "1.0"); }, {"Bridge 6.20.0", "Extra 3.0"}},
        {"clock set back before a release day",
         [&] { FClock.SetNow(TDateTime::Encode(2026, 12, 2)); },
         {"Extra 3.0"}},
    };
    for (const TChange& change : changes) {
        SCOPED_TRACE(change.What);
        // Each change must cause exactly one reading: the first refresh queries the records, and
        // the second, with nothing new, queries none.
        change.Make();
        installer.Queries = 0;
        EXPECT_EQ(Names(Search().GetUpdates()), change.Left);
        EXPECT_GT(installer.Queries, 0);
        installer.Queries = 0;
        EXPECT_EQ(Names(Search().GetUpdates()), change.Left);
        EXPECT_EQ(installer.Queries, 0) << "checked twice for one change";
    }
    // Points Services back at the fixture's installer before the local wrapper goes out of scope.
    Services().Installer = &*FInstaller;
}

} // namespace
