// The "#.##" size texts, with the point and with a comma as the locale's decimal separator.
#include "install/uUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace cv {
namespace {

TEST(SizeText, UnitsAndTheHashDotHashHashPattern) {
    struct TCase {
        double Bytes;
        std::string Point;
        std::string Comma;
    };
    const std::vector<TCase> cases = {
        {0, " B", " B"},
        {0.5, ".5 B", ",5 B"},
        {512, "512 B", "512 B"},
        {1024, "1024 B", "1024 B"},
        {1025, "1 KB", "1 KB"},
        {1126, "1.1 KB", "1,1 KB"},
        {1536, "1.5 KB", "1,5 KB"},
        {1048575, "1024 KB", "1024 KB"},
        {1048576, "1024 KB", "1024 KB"},
        {1048577, "1 MB", "1 MB"},
        {1073741824, "1024 MB", "1024 MB"},
        {1073741825, "1 GB", "1 GB"},
        {3.5 * 1073741824, "3.5 GB", "3,5 GB"},
        {1234567890123, "1149.78 GB", "1149,78 GB"},
        {1099511627776, "1024 GB", "1024 GB"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(SizeText(c.Bytes, "."), c.Point) << c.Bytes;
        EXPECT_EQ(SizeText(c.Bytes, ","), c.Comma) << c.Bytes;
    }
}

TEST(SizeText, UsesTheUsersSeparator) {
    // The C locale's separator is the point; the user's setting is read once per run.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(SizeText(1536), "1.5 KB");
}

} // namespace
} // namespace cv
