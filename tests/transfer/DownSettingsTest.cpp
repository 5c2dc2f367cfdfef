/*
 * Checks how DownSettingsFromConfig turns the configuration and a target file name into
 * TDownSettings. The update document path gets the size cap, whole-file replacement, a 300-second
 * time limit and no minimum speed. Any other file gets none of these but a 1024-byte minimum speed
 * over 60 seconds. The IPv6 preference and product version are copied into both.
 */
#include "transfer/uDownSettings.h"

#include "core/uConfig.h"
#include "core/uPaths.h"
#include "support/TServicesFixture.h"
#include "support/TTempProfile.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace cv::test;

namespace {

class DownSettingsTest : public TServicesFixture {
protected:
    // Both path roots point at a temporary folder, so the document and download paths resolve
    // inside it.
    void SetUp() override { InitAppPaths(FDir.Path().string(), FDir.Path().string()); }
    TTempDir FDir;
};

} // namespace

TEST_F(DownSettingsTest, DocumentLimitAndAddressFamilyComeWithTheSettings) {
    Config().productversion = "2.1.0";
    // Runs twice, so that PreferIPv6 is shown to follow the global value in both directions, not
    // to be fixed.
    for (const bool ipv6 : {true, false}) {
        PreferIPv6 = ipv6;
        const TDownSettings document = DownSettingsFromConfig(AppPaths().UpdateDocumentPath);
        const TDownSettings package = DownSettingsFromConfig(AppPaths().DownloadFolder + "setup.msi");

        EXPECT_EQ(document.FileName, AppPaths().UpdateDocumentPath);
        EXPECT_EQ(document.SizeLimit, UpdateDocumentSizeLimit);
        EXPECT_EQ(package.SizeLimit, 0) << "only the document is capped";
        EXPECT_TRUE(document.ReplaceWhole);
        EXPECT_FALSE(package.ReplaceWhole);
        EXPECT_EQ(document.TimeLimitSeconds, 300);
        EXPECT_EQ(package.TimeLimitSeconds, 0) << "a large package may take long";
        EXPECT_EQ(package.MinimumSpeed, 1024);
        EXPECT_EQ(package.MinimumSpeedSeconds, 60);
        EXPECT_EQ(document.MinimumSpeed, 0);
        EXPECT_EQ(document.PreferIPv6, ipv6);
        EXPECT_EQ(package.PreferIPv6, ipv6);
        EXPECT_EQ(package.ProductVersion, "2.1.0");
    }
}
