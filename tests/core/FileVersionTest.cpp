#include "core/uFileVersion.h"

#include <gtest/gtest.h>

TEST(FileVersionTest, VersionWithoutBuildCutsBeforeTheLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"2.0.7.312", "2.0.7"}, {"1.2.3.45", "1.2.3"}, {"1.0", "1"}, {"7", "7"}, {"", ""}};
    for (const auto& [version, shown] : cases)
        EXPECT_EQ(cv::VersionWithoutBuild(version), shown) << version;
}
