// The update selection page with its widgets: the tree with its headings and check boxes, the
// details, the context menu's skip, and the three buttons.
#include "TPageFixture.h"
#include "core/uUReg.h"
#include "support/uBuiltTheme.h"
#include "support/uFindChild.h"
#include "ui/uUpdates.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gmock/gmock.h>

using namespace cv;
using namespace cv::test;
using ::testing::ElementsAre;

namespace {

// Bridge's id is installed at 6.18.0 in SetUp; Book's id is not installed.
const std::string Bridge = "{8E2B1A2C-7A41-4C55-9B1E-2F3D4C5B6A70}";
const std::string Book = "{11111111-2222-3333-4444-555555555555}";

class UpdatesPage : public TPageFixture<TWizardUpdates> {
protected:
    // The order matters. The theme and the installed Bridge 6.18.0 are in place before the
    // document lists Bridge 6.20.0 and Book 2.1.0. The page is shown, then filled with the updates
    // Search finds. The tests expect Bridge under the first heading and Book under the second.
    void SetUp() override {
        TPageFixture::SetUp();
        test::UseBuiltTheme();
        Install(Bridge, "6.18.0");
        WriteDocument({{"Bridge", Bridge, "6.20.0", ""}, {"Book", Book, "2.1.0", ""}});
        ShowPage();
        FPage->InitPage(Search().GetUpdates());
    }
    QTreeWidget& Tree() { return Child<QTreeWidget>("TreeViewUpdates"); }
    QPushButton& Button(const char* name) { return Child<QPushButton>(name); }
    // group picks a heading and index picks an update below it.
    QTreeWidgetItem& Update(int group, int index) { return *Tree().topLevelItem(group)->child(index); }
    void ClickCheckBox(QTreeWidgetItem& item) {
        // visualItemRect gives viewport coordinates, so the click goes to the viewport. The point
        // is 10 px in from the row's left edge.
        const QRect row = Tree().visualItemRect(&item);
        // The box sits at the row's start, before the icon.
        QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
    }
};

// Bridge starts ticked and Book unticked, and a heading cannot become selected even when it is
// made current.
TEST_F(UpdatesPage, TreeGroupsTheUpdatesUnderBoldHeadingsThatCannotBeSelected) {
    QTreeWidget& tree = Tree();
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Important Updates");
    EXPECT_EQ(tree.topLevelItem(1)->text(0), "Optional Updates");
    EXPECT_TRUE(tree.topLevelItem(0)->font(0).bold());
    EXPECT_FALSE(tree.topLevelItem(0)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(Update(0, 0).text(0), "Bridge 6.20.0");
    EXPECT_EQ(Update(0, 0).checkState(0), Qt::Checked);
    EXPECT_EQ(Update(1, 0).checkState(0), Qt::Unchecked);
    EXPECT_EQ(FHost.Header, "Updates available");
    EXPECT_EQ(Button("ButtonCancel").text(), "&Cancel");
    EXPECT_TRUE(Button("ButtonNext").isEnabled());

    tree.setCurrentItem(tree.topLevelItem(0));
    EXPECT_TRUE(tree.selectedItems().isEmpty());
}

// A click on the text selects Book but leaves it unticked. The box clicks then tick Book and
// untick Bridge. A space on Book unticks it again, so nothing is ticked and Next is disabled.
TEST_F(UpdatesPage, TheBoxAndTheSpaceBarTickButTheTextOnlySelects) {
    QTreeWidget& tree = Tree();
    // A click on the text selects and shows the details.
    const QRect row = tree.visualItemRect(&Update(1, 0));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(row.center().x(), row.center().y()));
    EXPECT_EQ(tree.currentItem(), &Update(1, 0));
    EXPECT_EQ(Update(1, 0).checkState(0), Qt::Unchecked);
    EXPECT_THAT(FindChild<THintedLinkLabel>(*FPage, "LinkLabelDetails").text().toStdString(),
                ::testing::StartsWith("Installs  Book 2.1.0"));

    ClickCheckBox(Update(1, 0));
    EXPECT_EQ(Update(1, 0).checkState(0), Qt::Checked);
    ClickCheckBox(Update(0, 0));
    EXPECT_EQ(Update(0, 0).checkState(0), Qt::Unchecked);

    tree.setFocus();
    tree.setCurrentItem(&Update(1, 0));
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_EQ(Update(1, 0).checkState(0), Qt::Unchecked);
    EXPECT_FALSE(Button("ButtonNext").isEnabled()) << "nothing is ticked";
}

// After Book is ticked both updates are handed over, in tree order. Next opens page 1 and Settings
// opens page 2. Cancel hides the host.
TEST_F(UpdatesPage, ButtonsHandOverTheTickedUpdatesCloseOrOpenTheSettings) {
    ClickCheckBox(Update(1, 0));
    Button("ButtonNext").click();
    EXPECT_THAT(FHost.Opened, ElementsAre(1));
    EXPECT_THAT(FHost.Handed, ElementsAre("Bridge", "Book"));

    Button("ButtonSettings").click();
    EXPECT_THAT(FHost.Opened, ElementsAre(1, 2));
    EXPECT_TRUE(ReturnToUpdatesPage());

    Button("ButtonCancel").click();
    EXPECT_TRUE(FHost.Hidden);
}

// The first skip is answered No and keeps Bridge. The second is answered Yes: it removes Bridge
// from the tree and writes its offered version under its id in the BLACKLIST registry key.
TEST_F(UpdatesPage, SkipAsksFirstAndOnYesEntersTheSkippedList) {
    Tree().setCurrentItem(&Update(0, 0));
    QAction& skip = FindChild<QAction>(*FPage, "TreeViewContextMenuSkip");
    FBoxes.SetNextAnswer(TMsgResult::No);
    skip.trigger();
    ASSERT_EQ(FBoxes.Shown.size(), 1u);
    EXPECT_EQ(FBoxes.Shown[0].Buttons, TMsgButtons::YesNo);
    EXPECT_EQ(Tree().topLevelItem(0)->childCount(), 1);

    FBoxes.SetNextAnswer(TMsgResult::Yes);
    skip.trigger();
    EXPECT_EQ(Tree().topLevelItem(0)->childCount(), 0) << "the heading stays";
    EXPECT_TRUE(Button("ButtonNext").isEnabled());
    EXPECT_EQ(TUReg().ReadString("BLACKLIST", Bridge), "6.20.0");
}

TEST_F(UpdatesPage, AnEmptyListIsTheNoUpdatesState) {
    // Filling the page with no products leaves no headings and turns Cancel into Close.
    FPage->InitPage(TProductInfoArray{});
    EXPECT_EQ(Tree().topLevelItemCount(), 0);
    EXPECT_EQ(FHost.Header, "No updates available");
    EXPECT_EQ(Button("ButtonCancel").text(), "&Close");
    EXPECT_FALSE(Button("ButtonNext").isEnabled());
}

} // namespace
