// The update selection page's decisions on real records: groups and first ticks, "Next >", the order
// of the ticked records, the details text and skipping.
#include "support/TSearchFixture.h"

#include "core/uConfig.h"
#include "core/uUReg.h"
#include "discovery/uUpdateSelection.h"

#include <gmock/gmock.h>

using namespace cv;
using namespace cv::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Product identifiers for the tests. Install marks some of them as installed so they count as
// upgrades; the rest count as new products.
const std::string Bridge = "{8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}";
const std::string Book = "{11111111-2222-3333-4444-555555555555}";
const std::string Drive = "{22222222-3333-4444-5555-666666666666}";

class UpdateSelectionTest : public TSearchFixture {
protected:
    // Writes the update document through the fixture and parses it with the search's own
    // GetProducts. Callers get the records in document order.
    TProductInfoArray Records(const std::vector<TDocProduct>& products) {
        WriteDocument(products);
        TProductInfoArray list;
        EXPECT_TRUE(Search().GetProducts(AppPaths().UpdateDocumentPath, list));
        return list;
    }
    // Formats each entry of a group as its name followed by " [x]" if ticked or " [ ]" if not.
    static std::vector<std::string> Shown(const TUpdateSelection& selection, TUpdateGroup group) {
        std::vector<std::string> names;
        for (const TUpdateEntry& entry : selection.Group(group))
            names.push_back(entry.Record->Name + (entry.Ticked ? " [x]" : " [ ]"));
        return names;
    }
};

std::string Importance(int value) {
    return "<Importance>" + std::to_string(value) + "</Importance>";
}

// The cases show the rules. A new product is Important and ticked only at importance 200. An
// upgrade is Important and ticked at any importance of 1 or more. Importance 0 goes to Optional,
// unticked. A listed version that is the same as or older than the installed one is not offered at
// all.
TEST_F(UpdateSelectionTest, GroupsAndFirstTicksFollowInstallationAndImportance) {
    struct TCase {
        const char* What;
        const char* Installed; // "" for none
        const char* Listed;
        int Importance;
        std::optional<TUpdateGroup> Group;
        bool Ticked;
    };
    const TCase cases[] = {
        {"new, critical", "", "1.0", 200, TUpdateGroup::Important, true},
        {"new, default", "", "1.0", 100, TUpdateGroup::Optional, false},
        {"new, unimportant", "", "1.0", 0, TUpdateGroup::Optional, false},
        {"upgrade, default", "1.0", "1.1", 100, TUpdateGroup::Important, true},
        {"upgrade, low", "1.0", "1.1", 1, TUpdateGroup::Important, true},
        {"upgrade, unimportant", "1.0", "1.1", 0, TUpdateGroup::Optional, false},
        {"same version", "1.1", "1.1", 200, std::nullopt, false},
        {"older listed", "1.2", "1.1", 200, std::nullopt, false},
    };
    for (const TCase& c : cases) {
        TProductInfo record = *Records({{"P", Bridge, c.Listed, Importance(c.Importance)}}).front();
        // Sets the installed version on the copy directly, so no Install call is needed per case.
        record.InstalledVersion = c.Installed;
        const std::optional<TUpdatePlacement> placement = PlaceUpdate(record);
        ASSERT_EQ(placement.has_value(), c.Group.has_value()) << c.What;
        if (placement) {
            EXPECT_EQ(placement->Group, *c.Group) << c.What;
            EXPECT_EQ(placement->Ticked, c.Ticked) << c.What;
        }
    }
}

TEST_F(UpdateSelectionTest, NextFollowsTheImportantGroupThenTheTicks) {
    Install(Bridge, "6.18.0");
    Install(Book, "2.0.0");
    TUpdateSelection selection;
    // Bridge is an upgrade at 100, so it goes to Important and is ticked. Book is an upgrade at 0,
    // and Drive is new at 100, so both go to Optional unticked.
    selection.Fill(Records({{"Bridge", Bridge, "6.20.0", Importance(100)},
                            {"Book", Book, "2.1.0", Importance(0)},
                            {"Drive", Drive, "1.0.0", Importance(100)}}));
    EXPECT_THAT(Shown(selection, TUpdateGroup::Important), ElementsAre("Bridge [x]"));
    EXPECT_THAT(Shown(selection, TUpdateGroup::Optional), ElementsAre("Book [ ]", "Drive [ ]"));
    EXPECT_TRUE(selection.NextEnabled());
    EXPECT_EQ(selection.Texts().Header, "Updates available");
    EXPECT_EQ(selection.Texts().CancelCaption, "&Cancel");

    // Ticked: the important ones first, each group in list order.
    selection.Toggle(TUpdateGroup::Optional, 1);
    std::vector<std::string> ticked;
    for (const auto& record : selection.Ticked())
        ticked.push_back(record->Name);
    EXPECT_THAT(ticked, ElementsAre("Bridge", "Drive"));

    // With Bridge and Drive both unticked nothing is ticked, and Next is disabled. Ticking Book
    // enables it again.
    selection.Toggle(TUpdateGroup::Important, 0);
    selection.Toggle(TUpdateGroup::Optional, 1);
    EXPECT_FALSE(selection.NextEnabled());
    selection.Toggle(TUpdateGroup::Optional, 0);
    EXPECT_TRUE(selection.NextEnabled());
}

TEST_F(UpdateSelectionTest, OnlyNewOptionalProductsStartWithNextDisabled) {
    TUpdateSelection selection;
    // A new product at importance 100 lands in Optional unticked. With no Important group, Next
    // starts disabled.
    selection.Fill(Records({{"Drive", Drive, "1.0.0", Importance(100)}}));
    EXPECT_FALSE(selection.HasGroup(TUpdateGroup::Important));
    EXPECT_FALSE(selection.NextEnabled());
    selection.Toggle(TUpdateGroup::Optional, 0);
    EXPECT_TRUE(selection.NextEnabled());
}

TEST_F(UpdateSelectionTest, NothingNewerIsTheNoUpdatesState) {
    Install(Bridge, "6.20.0");
    TUpdateSelection selection;
    // Installed and listed versions are equal, so there is nothing to offer, and the page shows
    // its no-updates texts.
    selection.Fill(Records({{"Bridge", Bridge, "6.20.0", ""}}));
    EXPECT_FALSE(selection.HasUpdates());
    EXPECT_FALSE(selection.NextEnabled());
    const TUpdatesPageTexts texts = selection.Texts();
    EXPECT_EQ(texts.Header, "No updates available");
    EXPECT_EQ(
        texts.SubHeader,
        "There are no updates available to install at the moment. Click 'Close' to exit the update wizard.");
    EXPECT_EQ(texts.CancelCaption, "&Close");
}

TEST_F(UpdateSelectionTest, SkippingTheOnlyTickedUpdateKeepsHeadingAndNext) {
    Install(Bridge, "6.18.0");
    TUpdateSelection selection;
    selection.Fill(Records({{"Bridge", Bridge, "6.20.0", ""}}));
    // Skipping removes the entry but keeps the Important heading and Next. It records the skipped
    // version under BLACKLIST, keyed by the product identifier.
    selection.Skip(TUpdateGroup::Important, 0);
    EXPECT_TRUE(selection.HasGroup(TUpdateGroup::Important));
    EXPECT_THAT(selection.Group(TUpdateGroup::Important), IsEmpty());
    EXPECT_TRUE(selection.NextEnabled());
    EXPECT_THAT(selection.Ticked(), IsEmpty());
    EXPECT_EQ(TUReg().ReadString("BLACKLIST", Bridge), "6.20.0");
}

TEST_F(UpdateSelectionTest, DetailsTextNamesVersionsDayAndLink) {
    // A fixed day formatter keeps the expected texts independent of the machine's date format.
    const auto day = [](TDateTime) { return std::string("15/03/2011"); };
    TProductInfo record = *Records({{"CVbridge", Bridge, "6.20.0", ""}}).front();
    struct TCase {
        const char* Installed;
        bool Released;
        const char* InfoURL;
        const char* Text;
    };
    // An empty installed version gives the "Installs" form, with the two spaces the texts expect.
    // A zero release date drops the "released" clause. A non-empty InfoURL adds the link text and
    // becomes LinkTarget; an empty InfoURL leaves LinkTarget empty.
    const TCase cases[] = {
        {"6.18.0", true, "", "Upgrades CVbridge from version 6.18.0 to 6.20.0, released 15/03/2011."},
        {"6.18.0", false, "", "Upgrades CVbridge from version 6.18.0 to 6.20.0."},
        {"", true, "", "Installs  CVbridge 6.20.0, released 15/03/2011."},
        {"", false, "http://127.0.0.1/notes.html",
         "Installs  CVbridge 6.20.0. <link>More information...</link>"},
    };
    for (const TCase& c : cases) {
        record.InstalledVersion = c.Installed;
        record.ReleaseDate = c.Released ? TDateTime::Encode(2011, 3, 15) : TDateTime(0.0);
        record.InfoURL = c.InfoURL;
        const TUpdateDetails details = UpdateDetails(record, day);
        EXPECT_EQ(details.Text, c.Text);
        EXPECT_EQ(details.LinkTarget, c.InfoURL);
    }
}

} // namespace
