// Link labels: the markup's links report their number and text, and show their target while the
// pointer is over them, for as many links as the target list has entries.
#include "support/TQtTestApplication.h"
#include "ui/uHintedLinkLabel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace cv;

namespace {

class HintedLinkLabel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::TQtTestApplication::Create(); }
    static void TearDownTestSuite() { test::TQtTestApplication::Destroy(); }
};

TEST_F(HintedLinkLabel, TargetsShowForListedLinksAndClicksReportTheirNumber) {
    THintedLinkLabel label;
    label.SetCaption("Mail <link>support</link> or visit <link>the site</link>.");
    label.LinkTargets.append("mailto:support@calvarin.example");

    emit label.linkHovered("0");
    EXPECT_EQ(label.toolTip(), "mailto:support@calvarin.example");
    emit label.linkHovered("1");
    EXPECT_TRUE(label.toolTip().isEmpty()) << "the second link has no target";
    emit label.linkHovered("");
    EXPECT_TRUE(label.toolTip().isEmpty());

    QSignalSpy clicks(&label, &THintedLinkLabel::LinkClick);
    emit label.linkActivated("1");
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].toInt(), 1);
    EXPECT_EQ(clicks[0][1].toString(), "the site");
}

} // namespace
